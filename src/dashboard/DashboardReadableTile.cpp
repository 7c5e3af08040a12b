#include "dashboard/DashboardReadableTile.h"

#include "design/KeyboardFocusRing.h"
#include "platform/AccessibleRole.h"

#include <QEvent>
#include <QLabel>
#include <QStringList>
#include <QTextDocumentFragment>
#include <QWidget>

void DashboardReadableTile::attach(QWidget* tile, int cornerRadius)
{
    tile->setFocusPolicy(Qt::TabFocus);
    KeyboardFocusRing::attach(tile, cornerRadius);
    AccessibleRole::showAs(tile, QAccessible::StaticText);
    tile->installEventFilter(new DashboardReadableTile(tile));
}

QString DashboardReadableTile::shownText(const QWidget* tile)
{
    QStringList said;
    for (const QLabel* label : tile->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(tile))
            continue;
        QString text = Qt::mightBeRichText(label->text()) && label->textFormat() != Qt::PlainText
                           ? QTextDocumentFragment::fromHtml(label->text()).toPlainText()
                           : label->text();
        text = text.simplified();
        if (!text.isEmpty() && text != tile->accessibleName())
            said << text;
    }
    return said.join(QStringLiteral(", "));
}

bool DashboardReadableTile::eventFilter(QObject* watched, QEvent* event)
{
    // Read as the focus comes: what the tile shows changes with every refresh.
    if (event->type() == QEvent::FocusIn) {
        auto* tile = static_cast<QWidget*>(watched);
        const QString shown = shownText(tile);
        if (tile->accessibleDescription() != shown)
            tile->setAccessibleDescription(shown);
    }
    return QObject::eventFilter(watched, event);
}

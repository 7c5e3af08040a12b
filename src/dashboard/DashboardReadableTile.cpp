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
    KeyboardFocusRing::attach(tile, cornerRadius);
    auto* filter = new DashboardReadableTile(tile);
    tile->setFocusPolicy(Qt::TabFocus);
    AccessibleRole::showAs(tile, kReadingRole);
    tile->installEventFilter(filter);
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

bool DashboardReadableTile::showsControl(const QWidget* tile)
{
    for (const QWidget* child : tile->findChildren<QWidget*>()) {
        if ((child->focusPolicy() & Qt::TabFocus) && child->isVisibleTo(tile) && child->isEnabled())
            return true;
    }
    return false;
}

void DashboardReadableTile::follow(QWidget* tile)
{
    const bool group = showsControl(tile);
    // Read whenever the tile lays out anew (a group never takes the focus, and a reader may read
    // a stop before it does), and again as the focus comes.
    const QString shown = shownText(tile);
    if (tile->accessibleDescription() != shown)
        tile->setAccessibleDescription(shown);
    if (group == m_group)
        return;
    m_group = group;
    tile->setFocusPolicy(group ? Qt::NoFocus : Qt::TabFocus);
    AccessibleRole::showAs(tile, group ? QAccessible::Grouping : kReadingRole);
}

bool DashboardReadableTile::eventFilter(QObject* watched, QEvent* event)
{
    auto* tile = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::FocusIn: {
        // Read as the focus comes: what the tile shows changes with every refresh.
        const QString shown = shownText(tile);
        if (tile->accessibleDescription() != shown)
            tile->setAccessibleDescription(shown);
        break;
    }
    // A control shown or hidden lays its tile out again.
    case QEvent::LayoutRequest:
    case QEvent::Show:
        follow(tile);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

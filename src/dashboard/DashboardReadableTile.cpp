#include "dashboard/DashboardReadableTile.h"

#include "design/KeyboardFocusRing.h"
#include "platform/AccessibleRole.h"

#include <QEvent>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <QTextDocumentFragment>
#include <QVariant>
#include <QWidget>

namespace {

constexpr char kReadAsProperty[] = "dashboardReadAs";
// The description a tile gave one of its controls, so it is followed, and a control's own kept.
constexpr char kTileDescriptionProperty[] = "dashboardTileDescription";

bool isReadAsWords(const QWidget* part)
{
    return part->property(kReadAsProperty).toBool();
}

bool liesWithinReadPart(const QWidget* part, const QWidget* tile)
{
    for (const QWidget* above = part->parentWidget(); above && above != tile; above = above->parentWidget()) {
        if (isReadAsWords(above))
            return true;
    }
    return false;
}

QString labelText(const QLabel* label)
{
    return Qt::mightBeRichText(label->text()) && label->textFormat() != Qt::PlainText
               ? QTextDocumentFragment::fromHtml(label->text()).toPlainText()
               : label->text();
}

bool isKeyStop(const QWidget* widget, const QWidget* tile)
{
    return (widget->focusPolicy() & Qt::TabFocus) && widget->isVisibleTo(tile) && widget->isEnabled();
}

} // namespace

void DashboardReadableTile::attach(QWidget* tile, int cornerRadius)
{
    KeyboardFocusRing::attach(tile, cornerRadius);
    auto* filter = new DashboardReadableTile(tile);
    tile->setFocusPolicy(Qt::TabFocus);
    AccessibleRole::showAs(tile, kReadingRole);
    tile->installEventFilter(filter);
}

void DashboardReadableTile::readAs(QWidget* part, const QString& words)
{
    part->setAccessibleName(words);
    part->setProperty(kReadAsProperty, true);
}

QString DashboardReadableTile::shownText(const QWidget* tile)
{
    QStringList said;
    for (const QWidget* part : tile->findChildren<QWidget*>()) {
        if (!part->isVisibleTo(tile) || liesWithinReadPart(part, tile))
            continue;
        QString text;
        if (isReadAsWords(part))
            text = part->accessibleName();
        else if (const auto* label = qobject_cast<const QLabel*>(part))
            text = labelText(label);
        text = text.simplified();
        if (!text.isEmpty() && text != tile->accessibleName())
            said << text;
    }
    return said.join(QStringLiteral(", "));
}

bool DashboardReadableTile::showsControl(const QWidget* tile)
{
    for (const QWidget* child : tile->findChildren<QWidget*>()) {
        if (isKeyStop(child, tile))
            return true;
    }
    return false;
}

void DashboardReadableTile::describe(QWidget* tile)
{
    const QString shown = shownText(tile);
    if (tile->accessibleDescription() != shown)
        tile->setAccessibleDescription(shown);
    describeOwnControls(tile, shown);
}

void DashboardReadableTile::describeOwnControls(QWidget* tile, const QString& shown)
{
    // The tile's own controls (Retry, a permission button) act on what it says; those of its
    // content (a headline, an event) say their own.
    for (QWidget* control : tile->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!isKeyStop(control, tile))
            continue;
        const QVariant given = control->property(kTileDescriptionProperty);
        if (!given.isValid() && !control->accessibleDescription().isEmpty())
            continue;
        if (control->accessibleDescription() != shown)
            control->setAccessibleDescription(shown);
        control->setProperty(kTileDescriptionProperty, shown);
    }
}

void DashboardReadableTile::follow(QWidget* tile)
{
    const bool group = showsControl(tile);
    // Read whenever the tile lays out anew (a group never takes the focus, and a reader may read
    // a stop before it does), and again as the focus comes.
    describe(tile);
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
    // Read as the focus comes: what the tile shows changes with every refresh.
    case QEvent::FocusIn:
        describe(tile);
        break;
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

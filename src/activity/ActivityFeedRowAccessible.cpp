#include "activity/ActivityFeedRowAccessible.h"

#include "activity/ActivityFeedRow.h"
#include "activity/ActivityFeedRowLine.h"

#include <QCoreApplication>
#include <QWidget>

namespace {

QAccessibleInterface* activityFeedRowAccessibleFactory(const QString& className, QObject* object)
{
    if (className != QLatin1String("ActivityFeedRow"))
        return nullptr;
    if (auto* row = qobject_cast<ActivityFeedRow*>(object))
        return new ActivityFeedRowAccessible(row);
    return nullptr;
}

} // namespace

void installActivityFeedRowAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(activityFeedRowAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

// --- the row ----------------------------------------------------------------------------------------

ActivityFeedRowAccessible::ActivityFeedRowAccessible(ActivityFeedRow* row)
    : QAccessibleWidget(row, QAccessible::ListItem)
{
}

ActivityFeedRowAccessible::~ActivityFeedRowAccessible()
{
    if (m_openID)
        QAccessible::deleteAccessibleInterface(m_openID);
    if (m_toggleID)
        QAccessible::deleteAccessibleInterface(m_toggleID);
}

ActivityFeedRowLine* ActivityFeedRowAccessible::line() const
{
    return static_cast<ActivityFeedRow*>(widget())->line();
}

QString ActivityFeedRowAccessible::text(QAccessible::Text type) const
{
    if (type == QAccessible::Name && line())
        return line()->accessibleSummary();
    return QAccessibleWidget::text(type);
}

QAccessibleInterface* ActivityFeedRowAccessible::openControl() const
{
    if (!m_openID) {
        m_openID = QAccessible::registerAccessibleInterface(
            new ActivityFeedRowControlAccessible(line(), ActivityFeedRowControlAccessible::Control::open));
    }
    return QAccessible::accessibleInterface(m_openID);
}

QAccessibleInterface* ActivityFeedRowAccessible::toggleControl() const
{
    if (!m_toggleID) {
        m_toggleID = QAccessible::registerAccessibleInterface(
            new ActivityFeedRowControlAccessible(line(), ActivityFeedRowControlAccessible::Control::detailToggle));
    }
    return QAccessible::accessibleInterface(m_toggleID);
}

int ActivityFeedRowAccessible::controlCount() const
{
    if (!line())
        return 0;
    return line()->canOpen() ? 2 : 1;
}

QWidgetList ActivityFeedRowAccessible::partsBelow() const
{
    QWidgetList parts;
    for (QObject* object : widget()->children()) {
        auto* part = qobject_cast<QWidget*>(object);
        if (part && part != line() && !part->isWindow() && !part->isHidden())
            parts.append(part);
    }
    return parts;
}

int ActivityFeedRowAccessible::childCount() const
{
    return controlCount() + int(partsBelow().size());
}

QAccessibleInterface* ActivityFeedRowAccessible::child(int index) const
{
    const int controls = controlCount();
    const bool open = controls == 2;
    if (open && index == 0)
        return openControl();
    if (controls > 0 && index == controls - 1)
        return toggleControl();
    const QWidgetList parts = partsBelow();
    const int part = index - controls;
    return part >= 0 && part < parts.size() ? QAccessible::queryAccessibleInterface(parts.at(part)) : nullptr;
}

int ActivityFeedRowAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    if (!child)
        return -1;
    const int controls = controlCount();
    for (int i = 0; i < controls; ++i) {
        if (this->child(i) == child)
            return i;
    }
    const qsizetype part = child->object() ? partsBelow().indexOf(qobject_cast<QWidget*>(child->object())) : -1;
    return part < 0 ? -1 : controls + int(part);
}

QAccessibleInterface* ActivityFeedRowAccessible::childAt(int x, int y) const
{
    for (int i = 0; i < childCount(); ++i) {
        QAccessibleInterface* candidate = child(i);
        if (candidate && candidate->rect().contains(x, y))
            return candidate;
    }
    return nullptr;
}

QStringList ActivityFeedRowAccessible::actionNames() const
{
    // The double click that opens the row's thread.
    QStringList names = QAccessibleWidget::actionNames();
    if (line() && line()->canOpen())
        names << QAccessibleActionInterface::pressAction();
    return names;
}

void ActivityFeedRowAccessible::doAction(const QString& actionName)
{
    if (actionName == QAccessibleActionInterface::pressAction() && line()) {
        line()->pressOpen();
        return;
    }
    QAccessibleWidget::doAction(actionName);
}

// --- one painted control -------------------------------------------------------------------------------

ActivityFeedRowControlAccessible::ActivityFeedRowControlAccessible(ActivityFeedRowLine* line, Control control)
    : m_line(line)
    , m_control(control)
{
}

bool ActivityFeedRowControlAccessible::isValid() const
{
    return !m_line.isNull();
}

QWindow* ActivityFeedRowControlAccessible::window() const
{
    QAccessibleInterface* host = parent();
    return host ? host->window() : nullptr;
}

QAccessibleInterface* ActivityFeedRowControlAccessible::parent() const
{
    return m_line ? QAccessible::queryAccessibleInterface(m_line->parentWidget()) : nullptr;
}

QString ActivityFeedRowControlAccessible::text(QAccessible::Text type) const
{
    if (!m_line)
        return {};
    const char* context = "ActivityFeedRowLine";
    if (m_control == Control::open) {
        switch (type) {
        case QAccessible::Name:
            return QCoreApplication::translate(context, "Open thread for this activity row");
        case QAccessible::Description:
        case QAccessible::Help:
            return QCoreApplication::translate(context, "Open this thread in the chat");
        default:
            return {};
        }
    }
    switch (type) {
    case QAccessible::Name:
        return m_line->isExpanded() ? QCoreApplication::translate(context, "Show less detail")
                                    : QCoreApplication::translate(context, "Show more detail");
    case QAccessible::Description:
    case QAccessible::Help:
        return m_line->detailToggleText();
    default:
        return {};
    }
}

QRect ActivityFeedRowControlAccessible::rect() const
{
    if (!m_line)
        return {};
    const QRect local = m_control == Control::open ? m_line->openButtonRect() : m_line->detailToggleRect();
    return QRect(m_line->mapToGlobal(local.topLeft()), local.size());
}

QAccessible::State ActivityFeedRowControlAccessible::state() const
{
    QAccessible::State state;
    state.focusable = false;
    if (!m_line || !m_line->isVisible())
        state.invisible = true;
    return state;
}

void* ActivityFeedRowControlAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
}

QStringList ActivityFeedRowControlAccessible::actionNames() const
{
    return {QAccessibleActionInterface::pressAction()};
}

void ActivityFeedRowControlAccessible::doAction(const QString& actionName)
{
    if (!m_line || actionName != QAccessibleActionInterface::pressAction())
        return;
    if (m_control == Control::open)
        m_line->pressOpen();
    else
        m_line->pressDetailToggle();
}

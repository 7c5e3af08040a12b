#include "activity/ActivityFeedRowAccessible.h"

#include "activity/ActivityFeedRow.h"
#include "activity/ActivityFeedRowLine.h"

#include <QCoreApplication>
#include <QWidget>

namespace {

// The row is the Tab stop around its line: heard as the item its line reads, not as an unnamed
// container.
class ActivityFeedRowStopAccessible : public QAccessibleWidget
{
public:
    explicit ActivityFeedRowStopAccessible(ActivityFeedRow* row) : QAccessibleWidget(row, QAccessible::ListItem) {}

    QString text(QAccessible::Text type) const override
    {
        auto* row = static_cast<ActivityFeedRow*>(widget());
        if (type == QAccessible::Name && row->line())
            return row->line()->accessibleSummary();
        return QAccessibleWidget::text(type);
    }
};

QAccessibleInterface* activityFeedRowAccessibleFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("ActivityFeedRow"))
        if (auto* row = qobject_cast<ActivityFeedRow*>(object))
            return new ActivityFeedRowStopAccessible(row);
    if (className != QLatin1String("ActivityFeedRowLine"))
        return nullptr;
    if (auto* line = qobject_cast<ActivityFeedRowLine*>(object))
        return new ActivityFeedRowLineAccessible(line);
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

// --- the line ---------------------------------------------------------------------------------------

ActivityFeedRowLineAccessible::ActivityFeedRowLineAccessible(ActivityFeedRowLine* line)
    : QAccessibleWidget(line, QAccessible::ListItem)
{
}

ActivityFeedRowLineAccessible::~ActivityFeedRowLineAccessible()
{
    if (m_openID)
        QAccessible::deleteAccessibleInterface(m_openID);
    if (m_toggleID)
        QAccessible::deleteAccessibleInterface(m_toggleID);
}

ActivityFeedRowLine* ActivityFeedRowLineAccessible::line() const
{
    return static_cast<ActivityFeedRowLine*>(widget());
}

QString ActivityFeedRowLineAccessible::text(QAccessible::Text type) const
{
    if (type == QAccessible::Name)
        return line()->accessibleSummary();
    return QAccessibleWidget::text(type);
}

QAccessibleInterface* ActivityFeedRowLineAccessible::openControl() const
{
    if (!m_openID) {
        m_openID = QAccessible::registerAccessibleInterface(
            new ActivityFeedRowControlAccessible(line(), ActivityFeedRowControlAccessible::Control::open));
    }
    return QAccessible::accessibleInterface(m_openID);
}

QAccessibleInterface* ActivityFeedRowLineAccessible::toggleControl() const
{
    if (!m_toggleID) {
        m_toggleID = QAccessible::registerAccessibleInterface(
            new ActivityFeedRowControlAccessible(line(), ActivityFeedRowControlAccessible::Control::detailToggle));
    }
    return QAccessible::accessibleInterface(m_toggleID);
}

int ActivityFeedRowLineAccessible::childCount() const
{
    return line()->canOpen() ? 2 : 1;
}

QAccessibleInterface* ActivityFeedRowLineAccessible::child(int index) const
{
    const bool open = line()->canOpen();
    if (open && index == 0)
        return openControl();
    if (index == (open ? 1 : 0))
        return toggleControl();
    return nullptr;
}

int ActivityFeedRowLineAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    for (int i = 0; i < childCount(); ++i) {
        if (this->child(i) == child)
            return i;
    }
    return -1;
}

QAccessibleInterface* ActivityFeedRowLineAccessible::childAt(int x, int y) const
{
    for (int i = 0; i < childCount(); ++i) {
        QAccessibleInterface* candidate = child(i);
        if (candidate && candidate->rect().contains(x, y))
            return candidate;
    }
    return nullptr;
}

QStringList ActivityFeedRowLineAccessible::actionNames() const
{
    // The double click that opens the row's thread.
    QStringList names = QAccessibleWidget::actionNames();
    if (line()->canOpen())
        names << QAccessibleActionInterface::pressAction();
    return names;
}

void ActivityFeedRowLineAccessible::doAction(const QString& actionName)
{
    if (actionName == QAccessibleActionInterface::pressAction()) {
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
    return m_line ? QAccessible::queryAccessibleInterface(m_line.data()) : nullptr;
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

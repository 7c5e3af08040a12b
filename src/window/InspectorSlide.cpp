#include "window/InspectorSlide.h"

#include <QTimer>

InspectorSlide::InspectorSlide(std::function<void()> relayout, QObject* parent)
    : QObject(parent)
    , m_relayout(std::move(relayout))
{
}

void InspectorSlide::follow(RightPane old, RightPane pane, bool modern)
{
    if (old != RightPane::none && pane == RightPane::none) {
        m_closedAt = QDateTime::currentDateTime();
        m_closingPane = old;
        QTimer::singleShot(closingLinger, this, [this, old] {
            if (m_closingPane != old)
                return;
            m_closingPane = RightPane::none;
            m_relayout();
        });
    }
    const bool opening = pane != RightPane::none;
    if (opening && old == RightPane::none && modern) {
        // The column first shows closed, then slides in.
        QTimer::singleShot(0, this, [this] {
            m_slidIn = true;
            m_relayout();
        });
        return;
    }
    m_slidIn = opening;
}

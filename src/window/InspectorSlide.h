#pragma once

#include "design/RightPane.h"

#include <QDateTime>
#include <QObject>

#include <chrono>
#include <functional>

// The chat inspector column's motion: whether it stands slid in, the pane that lingers while the
// column slides out, and when it last closed (the activity badge counts from then).
class InspectorSlide : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds closingLinger{500};

    // `relayout` runs when a delayed step changes what the layout shows.
    InspectorSlide(std::function<void()> relayout, QObject* parent = nullptr);

    bool slidIn() const { return m_slidIn; }
    RightPane closingPane() const { return m_closingPane; }
    const QDateTime& closedAt() const { return m_closedAt; }

    // Stands in or out at once, as a pane that is simply shown (or not).
    void place(bool open) { m_slidIn = open; }
    // The pane changed from `old` to `pane`: a closing pane lingers for the slide-out, and in the
    // modern layout a column opening from closed first shows closed, then slides in.
    void follow(RightPane old, RightPane pane, bool modern);

private:
    const std::function<void()> m_relayout;
    bool m_slidIn = false;
    RightPane m_closingPane = RightPane::none;
    QDateTime m_closedAt = QDateTime::currentDateTime();
};

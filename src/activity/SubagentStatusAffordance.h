#pragma once

#include "design/MotionAnimation.h"
#include "design/MotionContext.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class SubagentIndicator;
class SubagentPopover;
class SubagentTracker;

// The toolbar's summary of the subagents: nothing while none runs, a finishing badge right after
// the last one finished, else a capsule with their stacked badges and "N working" that opens the
// list of running subagents on a click. It only reads the tracker.
class SubagentStatusAffordance : public QWidget
{
    Q_OBJECT
public:
    enum class DisplayState { hidden, finishing, count };

    explicit SubagentStatusAffordance(SubagentTracker* tracker, QWidget* parent = nullptr);

    DisplayState displayState() const { return m_state; }
    QString countText() const;
    SubagentIndicator* indicator() const { return m_indicator; }
    bool isPopoverShown() const;
    SubagentPopover* popover() const { return m_popover; }
    // The animation that carried the last change of the counts.
    MotionAnimation lastAnimation() const { return m_lastAnimation; }

    // A click on the count button.
    void togglePopover();

    static MotionAnimation runningCountAnimation(const MotionContext& context);
    static MotionAnimation finishedCountAnimation(const MotionContext& context);
    static MotionAnimation listAnimation(const MotionContext& context);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void refresh();

    QPointer<SubagentTracker> m_tracker;
    DisplayState m_state = DisplayState::hidden;
    qsizetype m_shownActiveCount = 0;
    qsizetype m_shownFinishedCount = 0;
    MotionAnimation m_lastAnimation;
    QWidget* m_content;
    SubagentIndicator* m_indicator;
    QLabel* m_countLabel;
    QPointer<SubagentPopover> m_popover;
};

// The list of running subagents under the status button: a title, then "Idle" or one row each.
class SubagentPopover : public QWidget
{
    Q_OBJECT
public:
    static constexpr int fixedWidth = 280;
    static constexpr int maximumListHeight = 320;

    explicit SubagentPopover(SubagentTracker* tracker, QWidget* parent = nullptr);

    int rowCount() const;
    bool isIdle() const;
    MotionAnimation lastListAnimation() const { return m_lastListAnimation; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildRows();

    QPointer<SubagentTracker> m_tracker;
    QLabel* m_idle;
    QWidget* m_divider;
    class QScrollArea* m_scroll;
    QWidget* m_rows;
    MotionAnimation m_lastListAnimation;
};

#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

#include <functional>

// How much of a feed update one turn of the event loop does. Steps run while the turn's time
// lasts, by the wall clock: on a crowded machine a turn then does less rather than overrunning
// its frame. The first step of a turn always runs, so an update moves on however slow the turn.
class ActivityFeedTurnBudget
{
public:
    // Nanoseconds since an arbitrary start; tests drive their own.
    using Clock = std::function<qint64()>;

    explicit ActivityFeedTurnBudget(qint64 budgetNs, Clock clock = {});

    // Whether one more step fits in the turn; once it says no, it keeps saying no.
    bool allowsStep();
    // Whether a step was refused: the rest waits for a later turn.
    bool isSpent() const { return m_spent; }
    int steps() const { return m_steps; }

private:
    qint64 now() const;

    qint64 m_budgetNs;
    Clock m_clock;
    QElapsedTimer m_timer;
    qint64 m_startNs = 0;
    int m_steps = 0;
    bool m_spent = false;
};

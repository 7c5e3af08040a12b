#include "activity/ActivityFeedTurnBudget.h"

#include <utility>

ActivityFeedTurnBudget::ActivityFeedTurnBudget(qint64 budgetNs, Clock clock)
    : m_budgetNs(budgetNs), m_clock(std::move(clock))
{
    if (!m_clock)
        m_timer.start();
    m_startNs = now();
}

qint64 ActivityFeedTurnBudget::now() const
{
    return m_clock ? m_clock() : m_timer.nsecsElapsed();
}

bool ActivityFeedTurnBudget::allowsStep()
{
    if (m_spent)
        return false;
    if (m_steps > 0 && now() - m_startNs >= m_budgetNs) {
        m_spent = true;
        return false;
    }
    ++m_steps;
    return true;
}

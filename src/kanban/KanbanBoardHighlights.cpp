#include "kanban/KanbanBoardHighlights.h"

KanbanLaneSnapshot KanbanLaneSnapshot::of(const QList<KanbanTask>& tasks)
{
    KanbanLaneSnapshot snapshot;
    snapshot.ids.reserve(tasks.size());
    snapshot.statuses.reserve(tasks.size());
    for (const KanbanTask& task : tasks) {
        snapshot.ids << task.id;
        snapshot.statuses << task.status;
    }
    return snapshot;
}

KanbanBoardHighlights::KanbanBoardHighlights(Clock clock) : m_clock(std::move(clock)) {}

QHash<QString, QString> KanbanBoardHighlights::statusByID(const QList<KanbanTask>& visible)
{
    QHash<QString, QString> map;
    map.reserve(visible.size());
    for (const KanbanTask& task : visible)
        map.insert(task.id, task.status);
    return map;
}

void KanbanBoardHighlights::appear(const QList<KanbanTask>& visible, bool animateArrivals)
{
    m_flashStarted = false;
    m_lastStatusByID = statusByID(visible);
    m_lastSnapshot = KanbanLaneSnapshot::of(visible);
    m_hasSnapshot = true;
    if (!m_baselineSeeded) {
        m_baselineSeeded = true;
        const QSet<QString> ids(m_lastSnapshot.ids.cbegin(), m_lastSnapshot.ids.cend());
        if (ids.size() >= kBaselineMinimum)
            m_seen = ids;
    }
    markArrivals(visible, animateArrivals);
}

bool KanbanBoardHighlights::update(const QList<KanbanTask>& visible, bool animateArrivals)
{
    m_flashStarted = false;
    KanbanLaneSnapshot snapshot = KanbanLaneSnapshot::of(visible);
    if (!m_hasSnapshot) {
        m_lastSnapshot = std::move(snapshot);
        m_hasSnapshot = true;
        return false;
    }
    if (snapshot == m_lastSnapshot)
        return false;
    m_lastSnapshot = std::move(snapshot);

    const bool baseline = m_lastStatusByID.isEmpty();
    QSet<QString> flashing;
    if (!baseline) {
        for (const KanbanTask& task : visible) {
            const auto known = m_lastStatusByID.constFind(task.id);
            if (known == m_lastStatusByID.cend() || *known != task.status)
                flashing.insert(task.status);
        }
    }
    m_lastStatusByID = statusByID(visible);
    if (!flashing.isEmpty()) {
        const QDateTime until = now().addMSecs(kFlashMs);
        for (const QString& status : flashing)
            m_laneFlashUntil.insert(status, until);
        m_flashStarted = true;
    }
    markArrivals(visible, animateArrivals);
    return true;
}

void KanbanBoardHighlights::markArrivals(const QList<KanbanTask>& visible, bool animateArrivals)
{
    QSet<QString> fresh;
    for (const KanbanTask& task : visible) {
        if (!m_seen.contains(task.id))
            fresh.insert(task.id);
    }
    m_seen.unite(fresh);
    if (!fresh.isEmpty() && animateArrivals)
        m_arriving.unite(fresh);
}

void KanbanBoardHighlights::removeExpiredFlashes()
{
    const QDateTime current = now();
    for (auto it = m_laneFlashUntil.begin(); it != m_laneFlashUntil.end();) {
        if (*it <= current)
            it = m_laneFlashUntil.erase(it);
        else
            ++it;
    }
}

bool KanbanBoardHighlights::isFlashing(const QString& status) const
{
    const auto until = m_laneFlashUntil.constFind(status);
    return until != m_laneFlashUntil.cend() && *until > now();
}

#include "window/ThreadMentions.h"

#include "activity/ActivityItem.h"

#include <utility>

void ThreadMentions::follow(const QList<ActivityItem>& recent, const QList<ActivityItem>& active,
                            const QStringList& openTabThreadIDs, const QString& currentTabThreadID)
{
    if (m_seenItemIDs.isEmpty()) {
        for (const QList<ActivityItem>* list : {&recent, &active}) {
            for (const ActivityItem& item : *list)
                m_seenItemIDs.insert(item.id);
        }
        return;
    }
    const QSet<QString> open(openTabThreadIDs.begin(), openTabThreadIDs.end());
    for (const QList<ActivityItem>* list : {&recent, &active}) {
        for (const ActivityItem& item : *list) {
            if (m_seenItemIDs.contains(item.id))
                continue;
            m_seenItemIDs.insert(item.id);
            const QString thread = item.threadID;
            if (thread.isEmpty() || thread == currentTabThreadID)
                continue;
            if (!open.isEmpty() && open.contains(thread))
                continue;
            m_threadIDs.insert(thread);
        }
    }
    // The seen ids stay bounded: past 2000, a thousand of them are kept.
    if (m_seenItemIDs.size() > 2000) {
        QSet<QString> kept;
        for (const QString& id : std::as_const(m_seenItemIDs)) {
            if (kept.size() >= 1000)
                break;
            kept.insert(id);
        }
        m_seenItemIDs = kept;
    }
}

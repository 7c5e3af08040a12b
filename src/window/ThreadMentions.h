#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class ActivityItem;

// Threads named by new agent activity while the user was elsewhere. The first look only learns
// the items there are; each later item marks its thread unless that thread is the selected
// tab's or open in a tab. Selecting a thread's tab clears its mark.
class ThreadMentions
{
public:
    void follow(const QList<ActivityItem>& recent, const QList<ActivityItem>& active, const QStringList& openTabThreadIDs,
                const QString& currentTabThreadID);
    void clear(const QString& threadID) { m_threadIDs.remove(threadID); }
    const QSet<QString>& threadIDs() const { return m_threadIDs; }

private:
    QSet<QString> m_threadIDs;
    QSet<QString> m_seenItemIDs;
};

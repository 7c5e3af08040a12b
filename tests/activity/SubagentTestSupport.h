#pragma once

#include "activity/SubagentTracker.h"

#include <QDateTime>
#include <QString>

// One running subagent entry as the tracker would hold it.
inline SubagentTracker::ActiveSubagent makeSubagentEntry(const QString& id, SubagentTracker::Tier tier,
                                                         const QString& label = QStringLiteral("Researcher"),
                                                         const QString& subtitle = QStringLiteral("Reading sources"),
                                                         qint64 secondsAgo = 42)
{
    SubagentTracker::ActiveSubagent entry;
    entry.id = id;
    entry.tier = tier;
    entry.label = label;
    entry.subtitle = subtitle;
    entry.startedAt = QDateTime::currentDateTimeUtc().addSecs(-secondsAgo);
    return entry;
}

// A live activity item of a running subagent, for feeding the tracker.
inline ActivityItem makeSubagentActivity(const QString& id, const QString& profile, const QString& title, qint64 tsMs)
{
    ActivityItem item;
    item.id = id;
    item.source = QStringLiteral("subagent");
    item.state = QStringLiteral("progress");
    item.summary = QStringLiteral("Working through the sources");
    item.meta.insert(QStringLiteral("profile"), profile);
    if (!title.isEmpty())
        item.meta.insert(QStringLiteral("title"), title);
    item.tsMs = tsMs;
    item.timestamp = QDateTime::fromMSecsSinceEpoch(tsMs, Qt::UTC);
    return item;
}

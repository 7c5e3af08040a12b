#pragma once

#include "activity/ActivityItem.h"
#include "app/TrustSeverity.h"

#include <QDateTime>
#include <QList>
#include <QSet>

#include <optional>

// The number of new activity events and the worst severity among them, shown on the inspector.
struct InspectorBadge
{
    int count = 0;
    std::optional<TrustSeverity> severity;

    // Counts the items stamped strictly after `since` whose ids are not in `seenIDs`; the severity
    // is the worst of warn and block among them, absent when none grades as either.
    static InspectorBadge compute(const QList<ActivityItem>& items, const QSet<QString>& seenIDs, const QDateTime& since);

    bool operator==(const InspectorBadge&) const = default;
};

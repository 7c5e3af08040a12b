#pragma once

#include "activity/ActivityItem.h"
#include "design/InspectorBadge.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

namespace InspectorBadges {

// Counts the items stamped strictly after `since` whose ids are not in `seenIDs`; the severity
// is the worst of warn and block among them, absent when none grades as either.
InspectorBadge fromActivity(const QList<ActivityItem>& items, const QSet<QString>& seenIDs, const QDateTime& since);

} // namespace InspectorBadges

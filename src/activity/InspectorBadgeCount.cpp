#include "activity/InspectorBadgeCount.h"

namespace InspectorBadges {

InspectorBadge fromActivity(const QList<ActivityItem>& items, const QSet<QString>& seenIDs, const QDateTime& since)
{
    InspectorBadge badge;
    for (const ActivityItem& item : items) {
        if (!(item.timestamp > since) || seenIDs.contains(item.id))
            continue;
        ++badge.count;
        switch (TrustSeverities::fromStatus(item.state)) {
        case TrustSeverity::block:
            badge.severity = TrustSeverity::block;
            break;
        case TrustSeverity::warn:
            if (badge.severity != TrustSeverity::block)
                badge.severity = TrustSeverity::warn;
            break;
        case TrustSeverity::ok:
        case TrustSeverity::info:
            break;
        }
    }
    return badge;
}

} // namespace InspectorBadges

#include "activity/ShortRelativeTime.h"

#include <cstdlib>

QString shortRelativeTime(const QDateTime& date, const QDateTime& now)
{
    const qint64 seconds = date.secsTo(now); // positive: in the past
    const qint64 magnitude = std::llabs(seconds);
    struct Unit { qint64 seconds; const char* singular; const char* plural; };
    static constexpr Unit units[] = {
        {365LL * 86400, "yr.", "yr."}, {30LL * 86400, "mo.", "mo."}, {7LL * 86400, "wk.", "wk."},
        {86400, "day", "days"},        {3600, "hr.", "hr."},         {60, "min.", "min."},
        {1, "sec.", "sec."},
    };
    qint64 count = 0;
    const Unit* chosen = &units[std::size(units) - 1];
    for (const Unit& unit : units) {
        if (magnitude >= unit.seconds) {
            chosen = &unit;
            count = magnitude / unit.seconds;
            break;
        }
    }
    const QString amount =
        QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? chosen->singular : chosen->plural));
    return seconds < 0 ? QStringLiteral("in ") + amount : amount + QStringLiteral(" ago");
}

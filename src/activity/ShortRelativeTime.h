#pragma once

#include <QDateTime>
#include <QString>

// A date relative to `now` with short unit names: "12 sec. ago", "3 min. ago", "in 2 hr.",
// "4 days ago", "1 wk. ago", "2 mo. ago", "1 yr. ago"; "0 sec. ago" for the same instant.
QString shortRelativeTime(const QDateTime& date, const QDateTime& now);

#pragma once

#include <QString>
#include <QtGlobal>

// A relative time phrase in the user's language ("2 hours ago", "in 3 days"), ICU's long style,
// in the largest whole unit that fits; empty when ICU cannot format it.
QString relativeDatePhrase(qint64 secondsFromNow);

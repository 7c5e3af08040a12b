#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

// The time under a message. It is kept as the backend writes it ("2:24 AM", hour without a
// leading zero, in US English) and shown in the user's short time format without seconds, so a
// reply stamped here and one loaded from the history read the same.

// `locale`'s short time format with its seconds taken out (the C locale's has them).
QString shortTimeFormatWithoutSeconds(const QLocale& locale = QLocale());

// `time` as a message keeps it.
QString messageTimeStamp(const QDateTime& time);

// The time a person reads for a kept stamp: the stamp's clock time in `locale`'s short format
// without seconds; a stamp that holds no clock time is shown as it is.
QString shownMessageTime(const QString& stamp, const QLocale& locale = QLocale());

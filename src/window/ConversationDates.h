#pragma once

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QString>
#include <QTimeZone>

#include <optional>

// The short date under a conversation's title in the sidebar: the backend's creation-time text
// read into a point in time, and that point as a label relative to now.

// "Mar. 4, 2025 3:07pm": the whole title, nothing else. Compiled once and shared.
const QRegularExpression& legacyDateTitlePattern();

// True when the title, trimmed, is an old-style date stamp; such rows show no date.
bool isLegacyDateTitle(const QString& title);

// ISO 8601 with a zone (with or without a fraction of a second), else
// "yyyy-MM-ddTHH:mm:ss" without a zone, in `localZone`, after dropping a fraction. Nothing for
// anything else, including an empty or blank text.
std::optional<QDateTime> parseConversationDate(const QString& text,
                                               const QTimeZone& localZone = QTimeZone::systemTimeZone());

// "Just now", the time of day, "Yesterday", "N days ago", "1 week ago", "N weeks ago", or the
// month and day (with the year when it is not the current one); days are counted between the
// calendar days in `zone`.
QString relativeConversationDateLabel(const QDateTime& date, const QDateTime& now,
                                      const QTimeZone& zone = QTimeZone::systemTimeZone(),
                                      const QLocale& locale = QLocale());

#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// A strict ISO 8601 internet date-time ("Z" or "+hh:mm", optional fractional seconds), in UTC.
std::optional<QDateTime> parseStrictDateTime(const QString& text);

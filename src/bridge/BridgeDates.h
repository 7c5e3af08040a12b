#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// ISO 8601 internet date-times as the bridge reads and writes them.
namespace BridgeDates {

// "2026-07-20T15:00:00Z" or with an offset ("+02:00"); fractional seconds only when allowed.
// A date without a time, or any other form, gives nothing.
std::optional<QDateTime> parseInternetDateTime(const QString& text, bool allowFractionalSeconds);

// The create route's parser: with fractional seconds, else without.
std::optional<QDateTime> parseISO8601Date(const QString& text);

// UTC with seconds and a trailing "Z", no fraction: "2025-03-04T09:30:00Z".
QString internetDateTime(const QDateTime& when);

} // namespace BridgeDates

#pragma once

#include <QList>
#include <QString>

#include <optional>

// Grades of severity, mildest first.
enum class TrustSeverity { ok, info, warn, block };

namespace TrustSeverities {

inline QList<TrustSeverity> allCases()
{
    return {TrustSeverity::ok, TrustSeverity::info, TrustSeverity::warn, TrustSeverity::block};
}

// "ok", "info", "warn", "block".
QString rawValue(TrustSeverity severity);
// The severity whose raw value is exactly `raw` (case-sensitive, untrimmed); nothing otherwise.
std::optional<TrustSeverity> fromRawValue(const QString& raw);
// The localised short label: "OK", "Info", "Warning", "Attention".
QString label(TrustSeverity severity);
// Grades a status word, compared lower-cased.
TrustSeverity fromStatus(const QString& status);

} // namespace TrustSeverities

#pragma once

#include "trust/DoctorReport.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// One run of the backend's own background work ("task_ledger/recent").
struct LedgerEntry
{
    QString id;
    QString kind;
    QString status;
    QString taskName;
    std::optional<QDateTime> timestamp;
    QString rawTimestamp;
    std::optional<qint64> durationMs;
    QString errorSummary;
    QString skipReason;

    bool operator==(const LedgerEntry&) const = default;

    // Never rejects a row: missing members take their defaults.
    static LedgerEntry fromRow(const QJsonObject& row);
};

// Newest first; entries without a time last; stable otherwise.
void sortLedgerEntries(QList<LedgerEntry>& entries);

enum class LedgerKindFilter { all, cron, webhook, heartbeat, idle_tick, browser };
enum class LedgerStatusFilter { all, skipped, problems };

namespace LedgerFilters {
QList<LedgerKindFilter> kindCases();
QList<LedgerStatusFilter> statusCases();
QString rawValue(LedgerKindFilter filter);
QString rawValue(LedgerStatusFilter filter);
QString label(LedgerKindFilter filter);
QString label(LedgerStatusFilter filter);
// The "status" value of each request one load makes (an empty text: no "status" item).
QStringList queryStatuses(LedgerStatusFilter filter);
} // namespace LedgerFilters

// What one row shows of its entry, given the skip-reason catalog.
struct LedgerRowTexts
{
    enum class StatusClass { skipped, problem, success, other };

    static StatusClass statusClass(const QString& status);
    static std::optional<SkipReasonHint> skipHint(const LedgerEntry& entry, const QMap<QString, SkipReasonHint>& catalog);
    static QString kindLabel(const QString& kind);
    static QString detailText(const LedgerEntry& entry, const QMap<QString, SkipReasonHint>& catalog);
    static QString helpText(const LedgerEntry& entry, const QMap<QString, SkipReasonHint>& catalog);
    static QString timeText(const LedgerEntry& entry);
};

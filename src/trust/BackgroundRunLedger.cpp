#include "trust/BackgroundRunLedger.h"

#include "trust/DoctorReport.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace {

QString ledgerText(const QJsonObject& row, const QString& key, const QString& fallback)
{
    const QJsonValue value = row.value(key);
    return value.isString() ? value.toString() : fallback;
}

// An internet date-time with its zone written with a colon, with or without a fraction.
std::optional<QDateTime> parseLedgerTimestamp(const QString& text)
{
    static const QRegularExpression form(QStringLiteral(
        "^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(?:\\.\\d+)?(?:Z|[+-]\\d{2}:\\d{2})$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

} // namespace

LedgerEntry LedgerEntry::fromRow(const QJsonObject& row)
{
    LedgerEntry entry;
    entry.kind = ledgerText(row, QStringLiteral("kind"), QStringLiteral("?"));
    entry.status = ledgerText(row, QStringLiteral("status"), QStringLiteral("?"));
    entry.taskName = ledgerText(row, QStringLiteral("task_name"), QStringLiteral("(unnamed)"));
    const QJsonValue end = row.value(QStringLiteral("ts_end"));
    const QJsonValue start = row.value(QStringLiteral("ts_start"));
    entry.rawTimestamp = end.isString() ? end.toString() : start.isString() ? start.toString() : QString();
    entry.timestamp = parseLedgerTimestamp(entry.rawTimestamp);
    const QJsonValue duration = row.value(QStringLiteral("duration_ms"));
    if (duration.isDouble()) {
        const double value = duration.toDouble();
        if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) < 9.2e18)
            entry.durationMs = qint64(value);
    }
    entry.errorSummary = ledgerText(row, QStringLiteral("error_summary"), QString());
    entry.skipReason = ledgerText(row, QStringLiteral("skip_reason"), QString());
    const QString runID = ledgerText(row, QStringLiteral("run_id"), QString());
    entry.id = !runID.isEmpty() ? runID
                                : entry.rawTimestamp + QLatin1Char('|') + entry.kind + QLatin1Char('|') + entry.taskName;
    return entry;
}

void sortLedgerEntries(QList<LedgerEntry>& entries)
{
    std::stable_sort(entries.begin(), entries.end(), [](const LedgerEntry& a, const LedgerEntry& b) {
        if (!a.timestamp)
            return false;
        if (!b.timestamp)
            return true;
        return *a.timestamp > *b.timestamp;
    });
}

namespace LedgerFilters {

QList<LedgerKindFilter> kindCases()
{
    return {LedgerKindFilter::all, LedgerKindFilter::cron, LedgerKindFilter::webhook, LedgerKindFilter::heartbeat,
            LedgerKindFilter::idle_tick, LedgerKindFilter::browser};
}

QList<LedgerStatusFilter> statusCases()
{
    return {LedgerStatusFilter::all, LedgerStatusFilter::skipped, LedgerStatusFilter::problems};
}

QString rawValue(LedgerKindFilter filter)
{
    switch (filter) {
    case LedgerKindFilter::all: return QStringLiteral("all");
    case LedgerKindFilter::cron: return QStringLiteral("cron");
    case LedgerKindFilter::webhook: return QStringLiteral("webhook");
    case LedgerKindFilter::heartbeat: return QStringLiteral("heartbeat");
    case LedgerKindFilter::idle_tick: return QStringLiteral("idle_tick");
    case LedgerKindFilter::browser: return QStringLiteral("browser");
    }
    return {};
}

QString rawValue(LedgerStatusFilter filter)
{
    switch (filter) {
    case LedgerStatusFilter::all: return QStringLiteral("all");
    case LedgerStatusFilter::skipped: return QStringLiteral("skipped");
    case LedgerStatusFilter::problems: return QStringLiteral("problems");
    }
    return {};
}

QString label(LedgerKindFilter filter)
{
    switch (filter) {
    case LedgerKindFilter::all: return QStringLiteral("All");
    case LedgerKindFilter::cron: return QStringLiteral("Cron");
    case LedgerKindFilter::webhook: return QStringLiteral("Webhooks");
    case LedgerKindFilter::heartbeat: return QStringLiteral("Background");
    case LedgerKindFilter::idle_tick: return QStringLiteral("Idle");
    case LedgerKindFilter::browser: return QStringLiteral("Browser");
    }
    return {};
}

QString label(LedgerStatusFilter filter)
{
    switch (filter) {
    case LedgerStatusFilter::all: return QStringLiteral("All");
    case LedgerStatusFilter::skipped: return QStringLiteral("Skipped");
    case LedgerStatusFilter::problems: return QStringLiteral("Problems");
    }
    return {};
}

QStringList queryStatuses(LedgerStatusFilter filter)
{
    switch (filter) {
    case LedgerStatusFilter::all: return {QString()};
    case LedgerStatusFilter::skipped: return {QStringLiteral("skipped")};
    case LedgerStatusFilter::problems: return {QStringLiteral("error"), QStringLiteral("timeout")};
    }
    return {QString()};
}

} // namespace LedgerFilters

LedgerRowTexts::StatusClass LedgerRowTexts::statusClass(const QString& status)
{
    const QString lowered = status.toLower();
    if (lowered == QLatin1String("skipped") || lowered == QLatin1String("skip"))
        return StatusClass::skipped;
    if (lowered == QLatin1String("error") || lowered == QLatin1String("failed") || lowered == QLatin1String("fail")
        || lowered == QLatin1String("timeout"))
        return StatusClass::problem;
    if (lowered == QLatin1String("ok"))
        return StatusClass::success;
    return StatusClass::other;
}

std::optional<SkipReasonHint> LedgerRowTexts::skipHint(const LedgerEntry& entry,
                                                       const QMap<QString, SkipReasonHint>& catalog)
{
    if (statusClass(entry.status) != StatusClass::skipped || entry.skipReason.isEmpty())
        return std::nullopt;
    const QString& reason = entry.skipReason;
    if (const auto it = catalog.constFind(reason); it != catalog.constEnd())
        return *it;
    if (reason.startsWith(QLatin1String("mesh_thread:"))) {
        if (const auto it = catalog.constFind(QStringLiteral("mesh_thread:")); it != catalog.constEnd())
            return *it;
    }
    const QString lowered = reason.toLower();
    if (lowered.startsWith(QLatin1String("per-thread cooldown"))) {
        if (const auto it = catalog.constFind(QStringLiteral("per-thread cooldown")); it != catalog.constEnd())
            return *it;
    }
    if (lowered.startsWith(QLatin1String("daily idle tick limit"))) {
        if (const auto it = catalog.constFind(QStringLiteral("daily idle tick limit")); it != catalog.constEnd())
            return *it;
    }
    if (const auto it = catalog.constFind(QStringLiteral("__fallback__")); it != catalog.constEnd())
        return *it;
    return std::nullopt;
}

QString LedgerRowTexts::kindLabel(const QString& kind)
{
    if (kind == QLatin1String("idle_tick"))
        return QStringLiteral("Idle tick");
    QString spaced = kind;
    spaced.replace(QLatin1Char('_'), QLatin1Char(' '));
    return DiagnosticCheck::capitalizedWords(spaced);
}

QString LedgerRowTexts::detailText(const LedgerEntry& entry, const QMap<QString, SkipReasonHint>& catalog)
{
    if (statusClass(entry.status) != StatusClass::skipped)
        return entry.errorSummary;
    const std::optional<SkipReasonHint> hint = skipHint(entry, catalog);
    if (hint && !hint->title.isEmpty())
        return hint->title;
    return entry.skipReason;
}

QString LedgerRowTexts::helpText(const LedgerEntry& entry, const QMap<QString, SkipReasonHint>& catalog)
{
    if (statusClass(entry.status) != StatusClass::skipped)
        return entry.errorSummary;
    const std::optional<SkipReasonHint> hint = skipHint(entry, catalog);
    const QString h = hint ? hint->hint : QString();
    const QString& code = entry.skipReason;
    if (!h.isEmpty())
        return code.isEmpty() ? h : h + QStringLiteral("\n\nCode: ") + code;
    return code.isEmpty() ? QStringLiteral("Skipped") : QStringLiteral("Skipped \u2014 code: ") + code;
}

QString LedgerRowTexts::timeText(const LedgerEntry& entry)
{
    if (!entry.timestamp)
        return entry.rawTimestamp;
    const QLocale locale;
    const QDateTime local = entry.timestamp->toLocalTime();
    return locale.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ')
        + locale.toString(local.time(), QStringLiteral("HH:mm:ss"));
}

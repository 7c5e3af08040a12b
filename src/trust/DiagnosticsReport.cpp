#include "trust/DiagnosticsReport.h"

#include "activity/ActivityItem.h"
#include "text/SecretRedaction.h"

#include <QDir>

#include <algorithm>

namespace {

constexpr qsizetype kDiagnosticsRecentLimit = 60;
constexpr qsizetype kDiagnosticsSummaryLimit = 240;
constexpr qsizetype kDiagnosticsErrorOutputLimit = 12000;

QString diagnosticsAppLine(const std::optional<QString>& appVersion, const std::optional<QString>& build)
{
    const QString unknown = QStringLiteral("unknown");
    return QStringLiteral("App: ") + appVersion.value_or(unknown) + QStringLiteral(" (") + build.value_or(unknown)
        + QStringLiteral(")");
}

QString diagnosticsDate(const QDateTime& date)
{
    return date.toUTC().toString(Qt::ISODate);
}

QString diagnosticsRule()
{
    return QString(61, QLatin1Char('-'));
}

QString diagnosticsWithoutHome(QString text)
{
    const QString home = QDir::homePath();
    if (!home.isEmpty() && home != QLatin1String("/"))
        text.replace(home, QStringLiteral("~"));
    return text;
}

} // namespace

QString redactedDiagnosticsErrorOutput(const QString& errorOutput)
{
    QString text = diagnosticsWithoutHome(redactedSecrets(errorOutput));
    if (text.size() > kDiagnosticsErrorOutputLimit)
        text = text.left(kDiagnosticsErrorOutputLimit) + QStringLiteral("\u2026");
    return text;
}

QString diagnosticsReport(const std::optional<QString>& appVersion, const std::optional<QString>& build,
                          const QString& backendState, const QString& activeModel, const QList<ActivityItem>& recentItems,
                          const QDateTime& date)
{
    QStringList lines;
    lines << QStringLiteral("Kavo diagnostics report (kavo-diagnostics-v1)");
    lines << diagnosticsAppLine(appVersion, build);
    lines << QStringLiteral("Backend: ") + backendState;
    if (!activeModel.isEmpty())
        lines << QStringLiteral("Active model: ") + activeModel;
    lines << QStringLiteral("Generated: ") + diagnosticsDate(date);
    lines << QString();
    const qsizetype count = std::min<qsizetype>(recentItems.size(), kDiagnosticsRecentLimit);
    lines << QStringLiteral("Recent activity (last %1 redacted events)").arg(count);
    lines << diagnosticsRule();
    if (count == 0)
        lines << QStringLiteral("(no recent events)");
    for (qsizetype i = recentItems.size() - count; i < recentItems.size(); ++i) {
        const ActivityItem& item = recentItems.at(i);
        QString summary = item.summary;
        if (summary.size() > kDiagnosticsSummaryLimit)
            summary = summary.left(kDiagnosticsSummaryLimit) + QStringLiteral("\u2026");
        summary = diagnosticsWithoutHome(redactedSecrets(summary));
        QString line = QStringLiteral("[") + diagnosticsDate(item.timestamp) + QStringLiteral("] ") + item.source
            + QLatin1Char('/') + item.state;
        if (!item.runID.isEmpty())
            line += QStringLiteral(" run=") + item.runID;
        lines << line + QStringLiteral(": ") + summary;
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString backendFailureDiagnosticsReport(const std::optional<QString>& appVersion, const std::optional<QString>& build,
                                        const QString& failureMessage, const QString& errorOutput, const QDateTime& date)
{
    QStringList lines;
    lines << QStringLiteral("Kavo diagnostics report (kavo-diagnostics-v1,backend-startup-failure)");
    lines << diagnosticsAppLine(appVersion, build);
    lines << QStringLiteral("Backend: failed to start");
    lines << QStringLiteral("Generated: ") + diagnosticsDate(date);
    lines << QString();
    lines << QStringLiteral("Failure message:");
    // The message passes the same redaction as the error output: it may quote it.
    lines << redactedDiagnosticsErrorOutput(failureMessage.trimmed());
    lines << QString();
    lines << QStringLiteral("Process stderr (redacted, best-effort; capped):");
    lines << diagnosticsRule();
    lines << (errorOutput.isEmpty() ? QStringLiteral("(no stderr captured)") : redactedDiagnosticsErrorOutput(errorOutput));
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

#include "trust/DiagnosticsReport.h"

#include "activity/ActivityItem.h"
#include "text/ActivityRedaction.h"
#include "trust/AboutYouAuthSession.h"
#include "text/GraphemeText.h"

#include <QDir>
#include <QRegularExpression>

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
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss'Z'"));
}

QString diagnosticsRule()
{
    return QString(61, QLatin1Char('-'));
}

// Credentials the activity rules cannot see: a "Bearer" value without a key word before it, and
// About You tickets (header or JSON member).
QString redactDiagnosticsCredentials(QString text)
{
    static const QRegularExpression bearer(QStringLiteral("\\bbearer\\s+[^\\s,;\"']+"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression ticket(
        QStringLiteral("(?:x-about-you-)?ticket[\"']?\\s*[:=]\\s*(?:\"[^\"]*\"|'[^']*'|[^\\s,;]+)"),
        QRegularExpression::CaseInsensitiveOption);
    text.replace(bearer, QStringLiteral("bearer [redacted]"));
    text.replace(ticket, QStringLiteral("ticket: [redacted]"));
    return text;
}

QString diagnosticsSummary(const QString& summary, const QStringList& secrets)
{
    QString text = summary;
    if (GraphemeText::countUpTo(text, kDiagnosticsSummaryLimit + 1) > kDiagnosticsSummaryLimit)
        text = GraphemeText::left(text, kDiagnosticsSummaryLimit) + QStringLiteral("\u2026");
    return redactForDiagnostics(text, secrets);
}

} // namespace

QString redactForDiagnostics(const QString& text, const QStringList& secrets)
{
    QString result = text;
    // Literal secrets first, before a rule could cut one apart; the About You ticket the process
    // holds is always one of them.
    const QStringList literals = secrets + AboutYouAuthSession::shared().currentTicketForRedaction();
    for (const QString& secret : literals) {
        if (secret.size() >= 8)
            result.replace(secret, QStringLiteral("[redacted]"));
    }
    result = redactDiagnosticsCredentials(redactActivityText(result));
    const QString home = QDir::homePath();
    if (!home.isEmpty() && home != QLatin1String("/"))
        result.replace(home, QStringLiteral("~"));
    return result;
}

QString redactedDiagnosticsErrorOutput(const QString& errorOutput, const QStringList& secrets)
{
    QString text = redactForDiagnostics(errorOutput, secrets);
    if (GraphemeText::countUpTo(text, kDiagnosticsErrorOutputLimit + 1) > kDiagnosticsErrorOutputLimit)
        text = GraphemeText::left(text, kDiagnosticsErrorOutputLimit) + QStringLiteral("\u2026");
    return text;
}

QString diagnosticsReport(const std::optional<QString>& appVersion, const std::optional<QString>& build,
                          const QString& backendState, const QString& activeModel, const QList<ActivityItem>& recentItems,
                          const QDateTime& date, const QStringList& secrets)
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
        QString line = QStringLiteral("[") + diagnosticsDate(item.timestamp) + QStringLiteral("] ") + item.source
            + QLatin1Char('/') + item.state;
        if (!item.runID.isEmpty())
            line += QStringLiteral(" run=") + item.runID;
        lines << line + QStringLiteral(": ") + diagnosticsSummary(item.summary, secrets);
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString backendFailureDiagnosticsReport(const std::optional<QString>& appVersion, const std::optional<QString>& build,
                                        const QString& failureMessage, const QString& errorOutput, const QDateTime& date,
                                        const QStringList& secrets)
{
    QStringList lines;
    lines << QStringLiteral("Kavo diagnostics report (kavo-diagnostics-v1,backend-startup-failure)");
    lines << diagnosticsAppLine(appVersion, build);
    lines << QStringLiteral("Backend: failed to start");
    lines << QStringLiteral("Generated: ") + diagnosticsDate(date);
    lines << QString();
    lines << QStringLiteral("Failure message:");
    // The message may quote the error output, so it is redacted the same way.
    lines << redactForDiagnostics(failureMessage.trimmed(), secrets);
    lines << QString();
    lines << QStringLiteral("Process stderr (redacted, best-effort; capped):");
    lines << diagnosticsRule();
    const QString output = redactedDiagnosticsErrorOutput(errorOutput, secrets);
    lines << (output.isEmpty() ? QStringLiteral("(no stderr captured)") : output);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

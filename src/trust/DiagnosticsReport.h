#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct ActivityItem;

// The plain-text diagnostics reports the user copies for support. Every text that may carry a
// secret passes redactForDiagnostics: the activity redaction rules, "Bearer" values, About You
// tickets (also the one the process holds), and the literal secrets the caller names (the app's token).

// The regular report: app, backend state, active model and the last 60 activity events.
QString diagnosticsReport(const std::optional<QString>& appVersion, const std::optional<QString>& build,
                          const QString& backendState, const QString& activeModel, const QList<ActivityItem>& recentItems,
                          const QDateTime& date, const QStringList& secrets = {});

// The report for a backend that failed to start: the failure message and its error output.
QString backendFailureDiagnosticsReport(const std::optional<QString>& appVersion, const std::optional<QString>& build,
                                        const QString& failureMessage, const QString& errorOutput, const QDateTime& date,
                                        const QStringList& secrets = {});

// Redaction without the cap: the rules above, then the home folder as "~".
QString redactForDiagnostics(const QString& text, const QStringList& secrets = {});

// Error output as the failure report carries it: redacted, at most 12000 characters (then "…").
QString redactedDiagnosticsErrorOutput(const QString& errorOutput, const QStringList& secrets = {});

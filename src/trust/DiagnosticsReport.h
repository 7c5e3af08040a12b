#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

struct ActivityItem;

// The plain-text diagnostics reports the user copies for support. Event summaries and the
// backend's error output pass through the secret redaction; the home folder reads as "~".

// The regular report: app, backend state, active model and the last 60 activity events.
QString diagnosticsReport(const std::optional<QString>& appVersion, const std::optional<QString>& build,
                          const QString& backendState, const QString& activeModel, const QList<ActivityItem>& recentItems,
                          const QDateTime& date);

// The report for a backend that failed to start: the failure message and its error output.
QString backendFailureDiagnosticsReport(const std::optional<QString>& appVersion, const std::optional<QString>& build,
                                        const QString& failureMessage, const QString& errorOutput, const QDateTime& date);

// Error output as the failure report carries it: redacted, home folder as "~", at most 12000 characters.
QString redactedDiagnosticsErrorOutput(const QString& errorOutput);

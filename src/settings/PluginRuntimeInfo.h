#pragma once

#include "platform/OwnedTask.h"

#include <QColor>
#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

class PreferencesViewModel;
struct BackendReply;

// One runtime status report of a plug-in (GET ".../runtime/crash_dump").
struct PluginRuntimeInfo
{
    QString slug;
    QString state = QStringLiteral("unknown");
    std::optional<qint64> lastExitCode;
    QString failureCode;
    QString runtimeError;
    QString quarantinedReason;
    qint64 consecutiveFailures = 0;
    double restartBackoffS = 0;
    QJsonObject metrics;
    QStringList logs;
    qint64 capturedAtMs = 0;

    qint64 intMetric(const QString& key) const;
    double doubleMetric(const QString& key) const;
    QString healthLabel() const;
    QColor healthColor() const;
};

// A log excerpt (GET ".../runtime/logs").
struct PluginRuntimeLogs
{
    QString state = QStringLiteral("unknown");
    QStringList logs;
    qint64 capturedAtMs = 0;
};

std::optional<PluginRuntimeInfo> decodePluginRuntimeInfo(const QJsonObject& object);
std::optional<PluginRuntimeLogs> decodePluginRuntimeLogs(const QJsonObject& object);
// The label of a runtime state ("Healthy", "Not running", else each word capitalised).
QString pluginRuntimeHealthLabel(const QString& state);

using PluginRuntimeOutcome = std::variant<PluginRuntimeInfo, QString>;

QCoro::Task<PluginRuntimeOutcome> fetchPluginRuntime(CancelToken token, PreferencesViewModel* viewModel, QString slug);
// The excerpt of a GET ".../runtime/logs" reply; nothing unless a 200 carries one.
std::optional<PluginRuntimeLogs> decodePluginRuntimeLogsReply(const BackendReply& reply);

#include "settings/PluginRuntimeInfo.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendReply.h"
#include "app/PaneAction.h"
#include "app/PluginInfo.h"
#include "app/PreferencesViewModel.h"
#include "design/KavoTheme.h"
#include "design/ThemeLookup.h"
#include "platform/JsonMembers.h"
#include "settings/PluginRequests.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <cmath>

namespace {

// A number member (booleans read as 1 and 0); nothing for any other type.
std::optional<double> runtimeNumber(const QJsonValue& value)
{
    if (value.isBool())
        return value.toBool() ? 1.0 : 0.0;
    if (value.isDouble() && std::isfinite(value.toDouble()))
        return value.toDouble();
    return std::nullopt;
}

// A number member's whole part; 0 for any other type.
qint64 runtimeWholeNumber(const QJsonValue& value)
{
    return static_cast<qint64>(std::trunc(runtimeNumber(value).value_or(0)));
}

std::optional<QJsonObject> runtimeReplyObject(const BackendReply& reply)
{
    if (reply.status != 200)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(reply.data.value_or(QByteArray()));
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

} // namespace

qint64 PluginRuntimeInfo::intMetric(const QString& key) const
{
    const QJsonValue value = metrics.value(key);
    return value.isDouble() ? static_cast<qint64>(std::trunc(value.toDouble())) : 0;
}

double PluginRuntimeInfo::doubleMetric(const QString& key) const
{
    const QJsonValue value = metrics.value(key);
    return value.isDouble() ? value.toDouble() : 0;
}

QString pluginRuntimeHealthLabel(const QString& state)
{
    static const QHash<QString, QString> known = {
        {QStringLiteral("healthy"), QStringLiteral("Healthy")},   {QStringLiteral("degraded"), QStringLiteral("Degraded")},
        {QStringLiteral("crashed"), QStringLiteral("Crashed")},   {QStringLiteral("starting"), QStringLiteral("Starting")},
        {QStringLiteral("stopping"), QStringLiteral("Stopping")}, {QStringLiteral("stopped"), QStringLiteral("Stopped")},
        {QStringLiteral("quarantined"), QStringLiteral("Quarantined")},
        {QStringLiteral("discovered"), QStringLiteral("Not running")}};
    if (known.contains(state))
        return known.value(state);
    static const QRegularExpression word(QStringLiteral("\\S+"));
    QString label = state;
    for (auto match = word.globalMatch(state); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        const QString text = found.captured();
        label.replace(found.capturedStart(), text.size(), text.left(1).toUpper() + text.mid(1).toLower());
    }
    return label;
}

QString PluginRuntimeInfo::healthLabel() const
{
    return pluginRuntimeHealthLabel(state);
}

QColor PluginRuntimeInfo::healthColor() const
{
    const KavoAppearance look = ThemeLookup::currentAppearance();
    if (state == QLatin1String("healthy"))
        return KavoSystemColors::green(look);
    if (state == QLatin1String("degraded") || state == QLatin1String("stopped"))
        return KavoSystemColors::orange(look);
    if (state == QLatin1String("crashed") || state == QLatin1String("quarantined"))
        return KavoSystemColors::red(look);
    return QColor(Qt::gray);
}

std::optional<PluginRuntimeInfo> decodePluginRuntimeInfo(const QJsonObject& object)
{
    const std::optional<QString> slug = optionalStringMember(object, QStringLiteral("slug"));
    if (!slug)
        return std::nullopt;
    PluginRuntimeInfo info;
    info.slug = *slug;
    info.state = stringMember(object, QStringLiteral("state"), QStringLiteral("unknown"));
    if (const std::optional<double> code = runtimeNumber(object.value(QStringLiteral("last_exit_code"))))
        info.lastExitCode = static_cast<qint64>(std::trunc(*code));
    info.failureCode = stringMember(object, QStringLiteral("failure_code"));
    info.runtimeError = stringMember(object, QStringLiteral("runtime_error"));
    info.quarantinedReason = stringMember(object, QStringLiteral("quarantined_reason"));
    info.consecutiveFailures = runtimeWholeNumber(object.value(QStringLiteral("consecutive_failures")));
    info.restartBackoffS = runtimeNumber(object.value(QStringLiteral("restart_backoff_s"))).value_or(0);
    info.metrics = object.value(QStringLiteral("metrics")).toObject();
    info.logs = strictTextArray(object.value(QStringLiteral("logs"))).value_or(QStringList());
    info.capturedAtMs = runtimeWholeNumber(object.value(QStringLiteral("captured_at_ms")));
    return info;
}

std::optional<PluginRuntimeLogs> decodePluginRuntimeLogs(const QJsonObject& object)
{
    const std::optional<QStringList> lines = strictTextArray(object.value(QStringLiteral("logs")));
    if (!lines)
        return std::nullopt;
    PluginRuntimeLogs logs;
    logs.state = stringMember(object, QStringLiteral("state"), QStringLiteral("unknown"));
    logs.logs = *lines;
    logs.capturedAtMs = runtimeWholeNumber(object.value(QStringLiteral("captured_at_ms")));
    return logs;
}

QCoro::Task<PluginRuntimeOutcome> fetchPluginRuntime(CancelToken token, PreferencesViewModel* viewModel, QString slug)
{
    const PaneRequest request = pluginPaneRequest("GET", agentPluginRoute(slug, QStringLiteral("runtime/crash_dump")));
    QCoro::Task<BackendReply> asking = sendPaneRequest(token, viewModel ? viewModel->backend() : nullptr, request);
    const BackendReply reply = co_await token.task(std::move(asking));
    if (reply.status != 200)
        co_return pluginRequestFailureText(reply, QStringLiteral("Could not load runtime status (%1)."));
    const std::optional<QJsonObject> object = runtimeReplyObject(reply);
    std::optional<PluginRuntimeInfo> info;
    if (object)
        info = decodePluginRuntimeInfo(*object);
    if (!info)
        co_return QStringLiteral("Invalid runtime status response.");
    co_return *info;
}

std::optional<PluginRuntimeLogs> decodePluginRuntimeLogsReply(const BackendReply& reply)
{
    const std::optional<QJsonObject> object = runtimeReplyObject(reply);
    if (!object)
        return std::nullopt;
    return decodePluginRuntimeLogs(*object);
}

#include "dashboard/PluginSettingsSave.h"

#include "app/BackendReply.h"
#include "app/BackendRequest.h"
#include "app/BackendURL.h"
#include "app/PluginInfo.h"
#include "platform/JsonMembers.h"

#include <QJsonDocument>

namespace {

constexpr std::chrono::milliseconds kPluginSettingsSaveTimeout{15000};

PluginSettingsHTTPError pluginSettingsFailure(const BackendReply& reply, const QString& fallback)
{
    return {errorMessageFromResponse(reply.data).value_or(fallback)};
}

} // namespace

std::optional<PluginSettingsSaved> parseSettingsSaveReply(const QByteArray& body)
{
    const std::optional<QJsonObject> object = jsonObjectOf(body);
    if (!object || object->value(QStringLiteral("ok")) != QJsonValue(true)
        || !object->value(QStringLiteral("settings")).isObject())
        return std::nullopt;
    return PluginSettingsSaved{object->value(QStringLiteral("settings")).toObject(),
                               object->value(QStringLiteral("warning")).toString()};
}

QCoro::Task<PluginSettingsSaveResult> savePluginSettings(CancelToken token, QString path, QJsonObject values,
                                                          BackendEndpoint* backend)
{
    const std::optional<BackendConnection> connection = connectionNow(backend);
    if (!connection)
        co_return PluginSettingsHTTPError{QStringLiteral("Backend not ready.")};
    BackendRequest request = makeBackendRequest(*connection, appendingPathSegments(connection->baseURL, path), "PUT");
    QJsonObject body;
    body.insert(QStringLiteral("settings"), values);
    request.jsonBody = QJsonDocument(body).toJson(QJsonDocument::Compact);
    request.timeout = kPluginSettingsSaveTimeout;
    QCoro::Task<BackendReply> sending = sendBackendRequest(token, sharedLoopbackSession(), request);
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!reply.status) {
        if (reply.error)
            co_return PluginSettingsHTTPError{*reply.error};
        co_return pluginSettingsFailure(reply, QStringLiteral("Save failed."));
    }
    if (*reply.status == 200) {
        std::optional<PluginSettingsSaved> stored = parseSettingsSaveReply(reply.data.value_or(QByteArray()));
        if (stored)
            co_return *stored;
        co_return pluginSettingsFailure(reply, QStringLiteral("Unexpected response."));
    }
    co_return pluginSettingsFailure(reply, QStringLiteral("Save failed."));
}

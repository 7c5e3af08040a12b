#include "settings/PluginRequests.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendURL.h"
#include "app/PluginInfo.h"
#include "dashboard/PluginSettingsSave.h"

#include <chrono>
#include <utility>

namespace {

// Parameters by value: the coroutine's frame holds everything it reads.
QCoro::Task<PluginSettingsSaveResult> pluginSettingsSave(CancelToken token, std::optional<QString> route,
                                                         QJsonObject values, BackendEndpointRef backend)
{
    if (!route)
        co_return PluginSettingsHTTPError{QObject::tr("This plugin's name is not valid.")};
    co_return co_await savePluginSettings(std::move(token), *route, std::move(values), backend.data());
}

} // namespace

QString agentPluginRoute(const QString& slug, const QString& action)
{
    return QStringLiteral("preferences/plugins/") + pathIDOrInvalid(slug) + QLatin1Char('/') + action;
}

PaneRequest pluginPaneRequest(const QByteArray& method, const QString& path, std::optional<QJsonObject> body)
{
    PaneRequest request{method, path};
    request.body = std::move(body);
    request.timeout = std::chrono::milliseconds(20000);
    return request;
}

QString pluginRequestFailureText(const BackendReply& reply, const QString& fallbackWithStatus, PluginRequestUnsent unsent)
{
    if (reply.sent && !reply.status && reply.error)
        return backendFailureText(reply);
    if (!reply.status && unsent == PluginRequestUnsent::NotReady)
        return backendFailureText(BackendReply{});
    return errorMessageFromResponse(reply.data).value_or(fallbackWithStatus.arg(reply.status.value_or(0)));
}

PluginSettingsForm* pluginSettingsForm(std::optional<QString> route, BackendEndpointRef backend,
                                       PluginSettingsForm::SavedAction onSaved, QWidget* parent)
{
    auto save = [route = std::move(route), backend](CancelToken token, QJsonObject values) {
        return pluginSettingsSave(std::move(token), route, std::move(values), backend);
    };
    return PluginSettingsForm::forStoredPluginSettings(save, std::move(onSaved), parent);
}

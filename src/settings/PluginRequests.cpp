#include "settings/PluginRequests.h"

#include "app/PluginInfo.h"

#include <chrono>
#include <utility>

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

#include "setup/SetupRequests.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendRequest.h"
#include "app/BackendURL.h"
#include "app/LocalEngineAddress.h"

#include <QJsonDocument>

std::optional<QUrl> setupBackendURL(const BackendEndpoint* backend, const QString& path)
{
    return backendURL(path, backend);
}

std::optional<QUrl> setupBackendURLForID(const BackendEndpoint* backend, const QString& path, const QString& id)
{
    return backendURLForID(path, id, baseURLOf(backend));
}

QCoro::Task<BackendReply> sendSetupRequest(CancelToken token, BackendEndpointRef backend, QUrl url,
                                           QByteArray method, std::optional<QJsonObject> body,
                                           std::chrono::milliseconds timeout)
{
    const std::optional<BackendConnection> connection = connectionNow(backend.data());
    if (!connection)
        co_return BackendReply{};
    BackendRequest request = makeBackendRequest(*connection, url, method);
    request.timeout = timeout;
    if (body)
        request.jsonBody = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    QCoro::Task<BackendReply> sending = sendBackendRequest(token, sharedLoopbackSession(), request);
    BackendReply reply = co_await token.task(std::move(sending));
    co_return reply;
}

QString setupTransportError(const BackendReply& reply)
{
    if (reply.timedOut)
        return QStringLiteral("The request timed out.");
    if (reply.error && !reply.error->isEmpty())
        return *reply.error;
    return QStringLiteral("Could not connect to the server.");
}

int setupReplyStatus(const BackendReply& reply)
{
    return reply.status.value_or(0);
}

QString setupReplyText(const QJsonObject& object, std::initializer_list<const char*> keys, const QString& fallback)
{
    for (const char* key : keys) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isString())
            return value.toString();
    }
    return fallback;
}

QCoro::Task<QString> setupLocalEngineURL(CancelToken token, BackendEndpointRef backend)
{
    const std::optional<QUrl> url = setupBackendURL(backend.data(), QStringLiteral("preferences"));
    if (!url)
        co_return LocalEngineAddress::preferredURL();
    QCoro::Task<BackendReply> asking = sendSetupRequest(token, backend, *url, "GET", std::nullopt, std::chrono::seconds(15));
    const BackendReply reply = co_await token.task(std::move(asking));
    co_return LocalEngineAddress::inUse(reply.isSuccess() ? reply.jsonObject() : QJsonObject());
}

#pragma once

#include "app/AwaitTask.h"
#include "app/BackendEndpointCalls.h"
#include "app/BackendEndpointRef.h"
#include "app/BackendRequest.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>

#include <optional>

// One request to the stand-in (staging routes included); the JSON of a 2xx reply.
inline std::optional<QJsonValue> meshTestCall(BackendEndpoint* endpoint, const QByteArray& method, const QString& path,
                                              const std::optional<QJsonObject>& body = std::nullopt)
{
    auto call = [&](CancelToken token) -> QCoro::Task<std::optional<QJsonValue>> {
        QPointer<QNetworkAccessManager> session = sharedLoopbackSession();
        BackendEndpointRef target = endpoint;
        const QByteArray verb = method;
        const QString route = path;
        const std::optional<QJsonObject> payload = body;
        const std::chrono::milliseconds timeout(10000);
        const QMap<QString, QString> query;
        const BackendReply reply = co_await token.task(requestBackendData(token, target, session, route, verb, query, payload, timeout));
        std::optional<QJsonValue> json;
        if (reply.isSuccess())
            json = reply.json();
        co_return json;
    };
    const std::optional<std::optional<QJsonValue>> reply = awaitTask<std::optional<QJsonValue>>(call, 15000);
    return reply ? *reply : std::nullopt;
}

inline QJsonObject meshTestObject(BackendEndpoint* endpoint, const QByteArray& method, const QString& path,
                                  const std::optional<QJsonObject>& body = std::nullopt)
{
    return meshTestCall(endpoint, method, path, body).value_or(QJsonValue()).toObject();
}

#pragma once

#include "app/AwaitTask.h"
#include "app/BackendReply.h"
#include "app/BackendRequest.h"
#include "app/StaticBackendEndpoint.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <optional>

// A request to the backend through the app's own request path, as a test's setup makes it
// (seeding tasks, reading state back): the reply's JSON object, or nothing when it failed.
inline std::optional<QJsonObject> endpointJsonRequest(StaticBackendEndpoint* endpoint, const QString& path,
                                                      const QByteArray& method,
                                                      const std::optional<QJsonObject>& body = std::nullopt)
{
    const std::optional<BackendReply> reply = awaitTask<BackendReply>([endpoint, path, method, body](CancelToken token) {
        return requestBackendData(token, endpoint, sharedLoopbackSession(), path, method, {}, body,
                                  std::chrono::milliseconds(10000));
    });
    if (!reply || !reply->isSuccess())
        return std::nullopt;
    return QJsonDocument::fromJson(reply->data.value_or(QByteArray())).object();
}

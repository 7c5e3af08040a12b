#pragma once

#include "app/AwaitTask.h"
#include "app/BackendEndpointCalls.h"
#include "app/BackendRequest.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <optional>

// Requests the trust tests make of the stand-in backend themselves (seeding, checking).
namespace TrustTestSupport {

inline BackendReply standinRequest(BackendEndpoint* endpoint, const QString& path, const QByteArray& method = "GET",
                                   const std::optional<QJsonObject>& body = std::nullopt)
{
    auto send = [&](CancelToken token) {
        return requestBackendData(token, endpoint, sharedLoopbackSession(), path, method, {}, body,
                                  std::chrono::milliseconds(15000));
    };
    return awaitTask<BackendReply>(send, 20000).value_or(BackendReply{});
}

// JSON written with single quotes.
inline QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text).replace('\'', '"')).object();
}

inline QByteArray jsonBytes(const char* text)
{
    return QByteArray(text).replace('\'', '"');
}

} // namespace TrustTestSupport

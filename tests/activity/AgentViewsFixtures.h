#pragma once

#include "app/AwaitTask.h"
#include "app/BackendEndpointCalls.h"
#include "app/BackendRequest.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <chrono>
#include <optional>

// Requests the task plan and terminal tests make of the stand-in backend themselves.
namespace AgentViewsFixtures {

inline BackendReply standinRequest(BackendEndpoint* endpoint, const QString& path, const QByteArray& method = "GET",
                                   const std::optional<QJsonObject>& body = std::nullopt,
                                   const QMap<QString, QString>& query = {})
{
    auto send = [&](CancelToken token) {
        return requestBackendData(token, endpoint, sharedLoopbackSession(), path, method, query, body,
                                  std::chrono::milliseconds(10000));
    };
    return awaitTask<BackendReply>(send, 15000).value_or(BackendReply{});
}

// Readers of a bus channel of the stand-in ("chat:<id>", "terminal").
inline int subscriberCount(BackendEndpoint* endpoint, const QString& channel)
{
    const BackendReply reply = standinRequest(endpoint, QStringLiteral("test/subscribers/") + channel);
    return reply.jsonObject().value(QStringLiteral("count")).toInt(-1);
}

inline bool waitForSubscribers(BackendEndpoint* endpoint, const QString& channel, int count, int timeoutMs = 10000)
{
    return QTest::qWaitFor([&] { return subscriberCount(endpoint, channel) == count; }, timeoutMs);
}

// A chat message to the stand-in's agent (its built-in tools answer "/plan …" and "/shell …").
inline bool sendChat(BackendEndpoint* endpoint, const QString& threadID, const QString& text)
{
    const QJsonObject body{{QStringLiteral("text"), text}, {QStringLiteral("thread_id"), threadID}};
    return standinRequest(endpoint, QStringLiteral("send"), "POST", body).isOK();
}

// Waits for the agent's shell request and allows it once.
inline bool approvePendingShell(BackendEndpoint* endpoint)
{
    QString requestID;
    const bool listed = QTest::qWaitFor([&] {
        const QJsonObject pending = standinRequest(endpoint, QStringLiteral("app/confirm/pending")).jsonObject();
        requestID = pending.value(QStringLiteral("request_id")).toString();
        return pending.value(QStringLiteral("type")).toString() == QLatin1String("shell");
    }, 10000);
    if (!listed)
        return false;
    const QJsonObject answer{{QStringLiteral("request_id"), requestID}, {QStringLiteral("choice"), QStringLiteral("allow_once")}};
    return standinRequest(endpoint, QStringLiteral("app/confirm/respond"), "POST", answer).isOK();
}

} // namespace AgentViewsFixtures

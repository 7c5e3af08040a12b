#pragma once

#include "app/AwaitTask.h"
#include "app/BackendEndpointRef.h"
#include "app/BackendRequest.h"
#include "app/StaticBackendEndpoint.h"
#include "support/StandinBackend.h"
#include "window/ConversationService.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QTest>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The conversation service against one real stand-in on loopback for a whole test class: the
// backend, an endpoint with its token, and waits for each request's end.
class ConversationServiceStandin
{
protected:
    // In initTestCase and cleanupTestCase.
    void startStandin()
    {
        m_backend = std::make_unique<StandinBackend>();
        QVERIFY2(m_backend->start(), qPrintable(m_backend->standardError()));
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_backend->baseUrl(), m_backend->token());
    }

    void stopStandin()
    {
        m_endpoint.reset();
        m_backend.reset();
    }

    BackendConnection connection() const { return *connectionNow(m_endpoint.get()); }

    template<typename T>
    T run(std::function<QCoro::Task<T>(CancelToken)> make)
    {
        std::optional<T> result = awaitTask<T>(std::move(make), 10000);
        if (!result)
            qFatal("request did not finish");
        return *result;
    }

    // One of the stand-in's own routes, asked directly.
    BackendReply call(const QString& path, const QByteArray& method, const QJsonObject& body = {})
    {
        const BackendEndpointRef target = m_endpoint.get();
        return run<BackendReply>([&](CancelToken t) {
            return requestBackendData(t, target, sharedLoopbackSession(), path, method, {}, body,
                                      std::chrono::milliseconds(5000));
        });
    }

    Conversation newConversation()
    {
        const auto created = run<ConversationServiceResult<Conversation>>(
            [&](CancelToken t) { return m_service.createConversation(t, connection()); });
        if (!created.ok())
            qFatal("createConversation failed");
        return *created.value;
    }

    std::unique_ptr<StandinBackend> m_backend;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;
    ConversationService m_service;
};

#pragma once

#include "app/AwaitTask.h"
#include "app/BackendRequest.h"
#include "knowledge/KnowledgeLibraryViewModel.h"
#include "support/ReadyEndpoint.h"
#include "support/StandinBackend.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QTest>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// JSON written with single quotes in tests (no raw strings there): every ' becomes ".
inline QByteArray knowledgeQuotedJson(const char* text)
{
    QByteArray json(text);
    json.replace('\'', '"');
    return json;
}

// The stand-in backend for the knowledge tests: seeding, scripted faults, request counts and
// running the model's operations to their end.
class KnowledgeStandinFixture
{
public:
    bool start()
    {
        if (!m_backend.start())
            return false;
        m_endpoint = readyEndpoint(m_backend);
        return true;
    }

    StandinBackend& backend() { return m_backend; }
    BackendEndpoint* endpoint() const { return m_endpoint.get(); }

    // A request to the stand-in; the body of a 2xx reply, else an undefined value.
    QJsonValue call(const QString& path, const QByteArray& method = "POST", const QByteArray& quotedJson = "{}",
                    const QMap<QString, QString>& query = {})
    {
        std::optional<QJsonObject> body;
        if (method != "GET" && method != "DELETE")
            body = QJsonDocument::fromJson(knowledgeQuotedJson(quotedJson.constData())).object();
        const std::optional<BackendReply> reply = awaitTask<BackendReply>([&](CancelToken token) {
            return requestBackendData(token, m_endpoint.get(), sharedLoopbackSession(), path, method, query, body,
                                      std::chrono::seconds(10));
        });
        if (!reply || !reply->isSuccess())
            return QJsonValue(QJsonValue::Undefined);
        return reply->json().value_or(QJsonValue(QJsonValue::Null));
    }

    bool reset() { return call(QStringLiteral("test/knowledge/reset")).isObject(); }
    bool seedFolder(const char* quotedJson) { return call(QStringLiteral("test/knowledge/corpora"), "POST", quotedJson).isObject(); }
    bool seedDocuments(const QString& slug, const char* quotedDocuments)
    {
        const QByteArray body = QByteArray("{'documents':") + quotedDocuments + "}";
        return call(QStringLiteral("test/knowledge/corpora/") + slug + QStringLiteral("/documents"), "POST", body).isObject();
    }
    bool scriptJob(const QString& slug, const char* quotedJson)
    {
        return call(QStringLiteral("test/knowledge/corpora/") + slug + QStringLiteral("/job"), "POST", quotedJson).isObject();
    }
    // {"<route>": {"status", "error", "body", "delay", "slug"} or null}
    bool scriptFaults(const char* quotedJson) { return call(QStringLiteral("test/knowledge/faults"), "POST", quotedJson).isObject(); }

    qint64 servedCount(const QString& key)
    {
        const QJsonValue reply = call(QStringLiteral("test/knowledge/requests"), "GET");
        return reply.toObject().value(QStringLiteral("counts")).toObject().value(key).toInteger();
    }

    // The most requests of `route` a scripted delay held at once.
    qint64 mostDelayedAtOnce(const QString& route)
    {
        const QJsonValue reply = call(QStringLiteral("test/knowledge/requests"), "GET");
        return reply.toObject().value(QStringLiteral("most_delayed")).toObject().value(route).toInteger();
    }

    std::unique_ptr<KnowledgeLibraryViewModel> makeModel() const
    {
        auto model = std::make_unique<KnowledgeLibraryViewModel>();
        model->setBackend(m_endpoint.get());
        return model;
    }

    // Runs one operation to its end on a task of its own.
    static bool run(const std::function<QCoro::Task<>(CancelToken)>& operation)
    {
        const std::optional<bool> done = awaitTask<bool>([&operation](CancelToken token) -> QCoro::Task<bool> {
            co_await token.task(operation(token));
            co_return true;
        });
        return done.has_value();
    }

private:
    StandinBackend m_backend;
    OwnedEndpoint m_endpoint;
};

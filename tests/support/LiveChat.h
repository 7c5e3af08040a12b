#pragma once

#include "app/AwaitTask.h"
#include "app/BackendEndpointCalls.h"
#include "app/BackendRequest.h"
#include "chat/engine/ChatEventStream.h"
#include "chat/engine/ChatViewModel.h"
#include "platform/OwnedTask.h"
#include "support/StandinBackend.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTest>

#include <optional>

// Waits of tests that drive a chat model against the stand-in backend.
namespace LiveChat {

// A chat model on one conversation of the backend, without its stream: the test feeds it.
class BoundModel : public ChatViewModel
{
public:
    void bind(const QString& threadID, BackendEndpoint* endpoint)
    {
        setCurrentThreadID(threadID);
        setBackend(endpoint);
    }
};

inline std::optional<ChatMessage> lastAgent(const ChatViewModel& model)
{
    for (auto it = model.messages().crbegin(); it != model.messages().crend(); ++it) {
        if (!it->isUser() && it->bubbleType == BubbleType::agent)
            return *it;
    }
    return std::nullopt;
}

// Waits until the backend's event bus has a reader for the conversation's stream.
inline bool waitForStreamReader(BackendEndpoint* endpoint, const QString& threadID)
{
    return QTest::qWaitFor([&] {
        auto count = [&](CancelToken token) {
            return requestBackendJSON(token, endpoint, sharedLoopbackSession(), QStringLiteral("test/subscribers/chat:") + threadID);
        };
        const std::optional<std::optional<QJsonValue>> reply = awaitTask<std::optional<QJsonValue>>(count, 5000);
        return reply && *reply && (*reply)->toObject().value(QStringLiteral("count")).toInt() >= 1;
    }, 15000);
}

// Runs the conversation's event stream of `model` in `task` and waits until it reads. A new
// model's state already says "connected", so only the open stream tells that the backend has a
// reader: the stand-in subscribes before it answers, and a turn sent earlier reaches no one.
inline bool openStream(OwnedTask& task, ChatViewModel& model, const QUrl& base, const QString& threadID, const QString& token)
{
    task.start([&model, base, threadID, token](CancelToken cancel) {
        return model.eventStream()->connectEventStream(cancel, base, threadID, token);
    });
    return QTest::qWaitFor([&] { return model.eventStream()->openStreamThreadID() == threadID; }, 15000);
}

// A model attached to the stand-in's conversation, its stream reading.
inline bool attach(ChatViewModel& model, BackendEndpoint& endpoint, const QString& threadID)
{
    model.connect(&endpoint, threadID);
    return waitForStreamReader(&endpoint, threadID) && QTest::qWaitFor([&] { return !model.isConnecting(); }, 15000);
}

// Sends `text` and waits for the send to be accepted, then for `then()` while the send still runs.
template<typename Then>
bool sendAndWait(ChatViewModel& model, const QString& text, Then then)
{
    bool accepted = false;
    OwnedTask send;
    send.start([&model, &accepted, text](CancelToken cancel) -> QCoro::Task<> {
        QCoro::Task<bool> request = model.sendMessage(cancel, text);
        accepted = co_await cancel.task(std::move(request));
    });
    return QTest::qWaitFor([&] { return accepted; }, 10000) && then();
}

// Sends `text` and waits for the whole turn: the send accepted, the reply running, then over.
inline bool sendAndWaitTurn(ChatViewModel& model, const QString& text)
{
    // On a busy machine the reply may start, and even end, before the send is seen accepted: its
    // running is recorded as it happens, not looked for afterwards.
    bool ran = false;
    const QMetaObject::Connection watch = QObject::connect(&model, &ChatViewModel::sendButtonStateChanged, &model, [&] {
        ran = ran || model.sendButtonState() == QLatin1String("stop");
    });
    const bool over = sendAndWait(model, text, [&] {
        return QTest::qWaitFor([&] { return ran; }, 10000)
            && QTest::qWaitFor([&] { return model.sendButtonState() == QLatin1String("send"); }, 20000);
    });
    QObject::disconnect(watch);
    return over;
}

// The turn is over: the button is back to send and the reply is complete.
inline bool waitTurnOver(const ChatViewModel& model)
{
    return QTest::qWaitFor([&] {
        const std::optional<ChatMessage> agent = lastAgent(model);
        return model.sendButtonState() == QLatin1String("send") && agent && !agent->isStreaming && !agent->text.isEmpty();
    }, 15000);
}

// Sends `text` into the conversation straight through the backend's "send" route, as another
// client would; true when the backend took it.
inline bool postSend(const StandinBackend& backend, const QString& threadID, const QString& text)
{
    QNetworkAccessManager session;
    QNetworkRequest request(backend.baseUrl().resolved(QUrl(QStringLiteral("send"))));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    request.setRawHeader("X-Auth-Token", backend.token().toUtf8());
    const QJsonObject body{{"text", text}, {"thread_id", threadID}};
    QNetworkReply* reply = session.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000))
        return false;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return status == 200;
}

// Changes the stand-in's preferences (its "preferences" route); true when it took them.
inline bool postPreferences(const StandinBackend& backend, const QJsonObject& changes)
{
    QNetworkAccessManager session;
    QNetworkRequest request(backend.baseUrl().resolved(QUrl(QStringLiteral("/preferences"))));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("X-Auth-Token", backend.token().toUtf8());
    QNetworkReply* reply = session.post(request, QJsonDocument(changes).toJson(QJsonDocument::Compact));
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000))
        return false;
    const bool ok = reply->error() == QNetworkReply::NoError;
    reply->deleteLater();
    return ok;
}

// Has the stand-in answer with the model at `modelBaseUrl` (a scripted model server's), kanban off.
inline bool answerWithModel(const StandinBackend& backend, const QString& modelBaseUrl)
{
    const QJsonObject settings{{"inference_engine", "external"}, {"use_external_backend", true}, {"mlx_enabled", false},
                               {"backend_base_url", modelBaseUrl}, {"_config_kanban", QJsonObject{{"enabled", false}}}};
    return postPreferences(backend, settings);
}

} // namespace LiveChat

#include "chat/engine/BackgroundThreadListener.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendEndpointRef.h"
#include "app/BackendRequest.h"
#include "app/BackendURL.h"
#include "app/LoopbackEventStream.h"
#include "app/EventStreamSlices.h"
#include "app/SseParser.h"
#include "chat/engine/ChatBackendRequests.h"
#include "chat/engine/ChatStreamEvent.h"
#include "chat/engine/ChatViewModel.h"
#include "platform/Log.h"
#include "platform/OwnedTask.h"

#include <QFuture>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <utility>

KAVO_LOGGING_CATEGORY(lcBackgroundThreadListener, "BackgroundThreadListener")

namespace {

constexpr std::chrono::milliseconds kProbeTimeout{30000};

// Removes the routine's entry however the routine ends, unless the listener is gone.
struct ListenerCleanup
{
    std::function<void()> run;
    ~ListenerCleanup()
    {
        if (run)
            run();
    }
};

} // namespace

BackgroundThreadListener::BackgroundThreadListener(QObject* parent)
    : QObject(parent)
{
}

BackgroundThreadListener::~BackgroundThreadListener() = default;

void BackgroundThreadListener::startListening(const QString& threadID, BackendEndpoint* backend)
{
    if (m_listeners.count(threadID) > 0)
        return;
    const quint64 serial = ++m_nextSerial;
    const BackendEndpointRef endpoint = backend;
    Listener& listener = m_listeners[threadID];
    listener.serial = serial;
    listener.task = std::make_unique<OwnedTask>();
    listener.task->start([this, threadID, endpoint, serial](CancelToken token) {
        return listen(token, threadID, endpoint, serial);
    });
}

QStringList BackgroundThreadListener::listenedThreadIDs() const
{
    QStringList ids;
    for (const auto& entry : m_listeners)
        ids.append(entry.first);
    ids.sort();
    return ids;
}

void BackgroundThreadListener::stopListening(const QString& threadID)
{
    const auto it = m_listeners.find(threadID);
    if (it == m_listeners.end())
        return;
    const std::unique_ptr<OwnedTask> task = std::move(it->second.task);
    m_listeners.erase(it);
    // `task` cancels its run as it goes.
}

void BackgroundThreadListener::stopAll()
{
    std::unordered_map<QString, Listener> listeners;
    listeners.swap(m_listeners);
    // Every task is cancelled as `listeners` goes.
}

void BackgroundThreadListener::removeListener(const QString& threadID, quint64 serial)
{
    const auto it = m_listeners.find(threadID);
    if (it != m_listeners.end() && it->second.serial == serial) {
        // The routine calling this is ending: dropping its task only cancels what is left.
        const std::unique_ptr<OwnedTask> task = std::move(it->second.task);
        m_listeners.erase(it);
    }
    emit listenerFinished(threadID);
}

QCoro::Task<> BackgroundThreadListener::listen(CancelToken token, QString threadID, BackendEndpointRef backend,
                                                quint64 serial)
{
    const QPointer<BackgroundThreadListener> self = this;
    ListenerCleanup cleanup;
    cleanup.run = [self, threadID, serial] {
        if (self)
            self->removeListener(threadID, serial);
    };

    // Never end inside startListening: the entry must exist before it can be removed.
    const std::chrono::milliseconds noWait{0};
    co_await token.sleep(noWait);
    if (!baseURLOf(backend))
        co_return;
    QCoro::Task<std::optional<bool>> probe = isThreadIdle(token, threadID, backend);
    const std::optional<bool> idle = co_await token.task(std::move(probe));
    if (idle && *idle)
        co_return;
    if (!idle)
        qCCritical(lcBackgroundThreadListener, "thread_state probe failed for %s; continuing with SSE",
                   qUtf8Printable(Log::privateValue(threadID)));
    token.throwIfCancelled();
    QCoro::Task<> reading = readStream(token, threadID, backend);
    co_await token.task(std::move(reading));
}

QCoro::Task<> BackgroundThreadListener::readStream(CancelToken token, QString threadID, BackendEndpointRef backend)
{
    const std::optional<QUrl> baseURL = baseURLOf(backend);
    if (!backend || !baseURL)
        co_return;
    const QUrl base = loopbackNormalizedURL(*baseURL);
    const std::optional<QUrl> url = ChatBackendRequests::stream(threadID).url(base);
    if (!url || !url->isValid())
        co_return;

    // The token goes only to the backend's own origin.
    const QNetworkRequest request = makeEventStreamRequest(*url, endpointAuthToken(backend), base);

    // A long-lived stream gets its own manager, so it never holds a slot of the shared one.
    LoopbackEventStream events(request);
    QNetworkReply* reply = events.reply();
    QTimer& wake = events.wake();

    SseParser parser;
    QStringList texts; // kept from read to read
    bool statusChecked = false;
    for (;;) {
        token.throwIfCancelled();
        // A long event is decoded while the event loop goes on: a wake-up that came meanwhile
        // was missed, so the loop looks at the reply again before waiting.
        bool suspended = false;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!statusChecked && status.isValid()) {
            statusChecked = true;
            if (status.toInt() < 200 || status.toInt() > 299) {
                // An error answer is not a stream: its body is never read as events.
                const QString description = QStringLiteral("HTTP ") + QString::number(status.toInt());
                qCCritical(lcBackgroundThreadListener, "Background SSE error for thread %s: %s",
                           qUtf8Printable(Log::privateValue(threadID)), qUtf8Printable(Log::privateValue(description)));
                co_return;
            }
        }
        if (statusChecked && reply->bytesAvailable() > 0) {
            // Each "data: " text, decoded once from its bytes.
            readEventStreamDataLines(*reply, wake, parser, texts);
            for (const QString& text : std::as_const(texts)) {
                token.throwIfCancelled();
                DecodedStreamEvent decoded;
                if (text.size() <= kInlineStreamEventLength) {
                    decoded = decodeStreamEvent(text);
                } else {
                    const QFuture<DecodedStreamEvent> decoding = decodeStreamEventInBackground(text);
                    decoded = co_await token.future(decoding);
                    suspended = true;
                }
                const QJsonObject& event = decoded.event;
                const QJsonValue type = event.value(QStringLiteral("type"));
                if (!decoded.valid || !type.isString()) {
                    // The event may hold the user's words: only its shape goes to the log.
                    qCDebug(lcBackgroundThreadListener, "Background SSE: dropped malformed event (type: %s, length: %lld)",
                            jsonTypeName(type), static_cast<long long>(text.size()));
                    continue;
                }
                if (type.toString() != QLatin1String("message_update"))
                    continue;
                const QJsonValue replyText = event.value(QStringLiteral("text"));
                const QString finished = replyText.isString() ? replyText.toString() : QString();
                if (!finished.isEmpty()) {
                    QCoro::Task<> announce = announceFinishedReply(token, finished, backend);
                    co_await token.task(std::move(announce));
                }
                co_return;
            }
        }
        if (reply->isFinished() && reply->bytesAvailable() == 0)
            break;
        if (suspended)
            continue;
        co_await token.signal(&wake, &QTimer::timeout);
    }
    token.throwIfCancelled();
    if (reply->error() != QNetworkReply::NoError)
        qCCritical(lcBackgroundThreadListener, "Background SSE error for thread %s: %s",
                   qUtf8Printable(Log::privateValue(threadID)), qUtf8Printable(Log::privateValue(reply->errorString())));
}

QCoro::Task<> BackgroundThreadListener::announceFinishedReply(CancelToken token, QString text, BackendEndpointRef backend)
{
    QCoro::Task<bool> preference = isVoiceDuplexEnabled(token, backend);
    const bool duplex = co_await token.task(std::move(preference));
    if (duplex)
        co_return;
    ChatViewModel::postReplyReadyNotification();
    const ChatViewModel::FinishedReplySpeech& speech = ChatViewModel::finishedReplySpeech();
    if (!backend || !speech.speakAgentReply)
        co_return;
    if (speech.isOwnedByDuplexSession && speech.isOwnedByDuplexSession())
        co_return;
    speech.speakAgentReply(text, backend.data());
}

QCoro::Task<std::optional<bool>> BackgroundThreadListener::isThreadIdle(CancelToken token, QString threadID,
                                                                        BackendEndpointRef backend)
{
    const std::optional<QUrl> baseURL = baseURLOf(backend);
    if (!backend || !baseURL)
        co_return std::nullopt;
    BackendConnection connection;
    connection.backend = backend;
    connection.baseURL = *baseURL;
    std::optional<BackendRequest> request = ChatBackendRequests::threadState(threadID).toBackendRequest(connection);
    if (!request)
        co_return std::nullopt;
    request->timeout = kProbeTimeout;
    const QPointer<QNetworkAccessManager> session = sharedLoopbackSession();
    const BackendRequest prepared = *request;
    QCoro::Task<BackendReply> sending = sendBackendRequest(token, session, prepared);
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!reply.isSuccess() || !reply.data)
        co_return std::nullopt;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(*reply.data, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        co_return std::nullopt;
    const QJsonValue running = document.object().value(QStringLiteral("running"));
    if (!running.isBool())
        co_return true;
    co_return !running.toBool();
}

QCoro::Task<bool> BackgroundThreadListener::isVoiceDuplexEnabled(CancelToken token, BackendEndpointRef backend)
{
    const std::optional<QUrl> baseURL = baseURLOf(backend);
    if (!backend || !baseURL)
        co_return false;
    BackendConnection connection;
    connection.backend = backend;
    connection.baseURL = *baseURL;
    std::optional<BackendRequest> request = ChatBackendRequests::preferences().toBackendRequest(connection);
    if (!request)
        co_return false;
    request->timeout = kProbeTimeout;
    const QPointer<QNetworkAccessManager> session = sharedLoopbackSession();
    const BackendRequest prepared = *request;
    QCoro::Task<BackendReply> sending = sendBackendRequest(token, session, prepared);
    const BackendReply reply = co_await token.task(std::move(sending));
    // Only a successful reply is read as preferences.
    if (!reply.isSuccess() || !reply.data)
        co_return false;
    const QJsonDocument document = QJsonDocument::fromJson(*reply.data);
    if (!document.isObject())
        co_return false;
    const QJsonValue value = document.object().value(QStringLiteral("voice_duplex_enabled"));
    if (value.isBool())
        co_return value.toBool();
    if (value.isDouble())
        co_return value.toDouble() != 0.0;
    co_return false;
}

#include "chat/engine/ChatEventStream.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendURL.h"
#include "app/EventStreamSlices.h"
#include "app/SseParser.h"
#include "chat/engine/ChatBackendRequests.h"
#include "chat/engine/ChatRequests.h"
#include "chat/engine/ChatEventPayload.h"
#include "chat/engine/ChatHistory.h"
#include "chat/engine/ChatStreamEvent.h"
#include "chat/engine/ChatStreamReceiver.h"
#include "chat/engine/ChatTurn.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/engine/ChatWelcome.h"

#include <QFuture>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace {

constexpr int kStreamRetriesBeforePause = 5;

bool isSuccessStatus(const QVariant& status) { return status.toInt() >= 200 && status.toInt() <= 299; }

} // namespace

ChatEventStream::ChatEventStream(ChatViewModel& chat, ChatStreamReceiver& receiver)
    : m_chat(chat)
    , m_receiver(receiver)
{
}

ChatEventStream::~ChatEventStream() = default;

void ChatEventStream::cancel()
{
    m_sseTask.cancel();
    m_streamOpenStateTask.cancel();
}

QCoro::Task<> ChatEventStream::receiveStreamEvent(CancelToken token, QString payload)
{
    if (payload.size() <= kInlineStreamEventLength) {
        m_chat.handleStreamEvent(payload);
        co_return;
    }
    const QFuture<DecodedStreamEvent> decoding = decodeStreamEventInBackground(payload);
    payload.clear();
    const DecodedStreamEvent decoded = co_await token.future(decoding);
    handleDecodedStreamEvent(decoded);
}

void ChatEventStream::handleDecodedStreamEvent(const DecodedStreamEvent& decoded)
{
    const QJsonObject& event = decoded.event;
    const QJsonValue typeValue = event.value(QStringLiteral("type"));
    if (!decoded.valid || !typeValue.isString()) {
        // The payload may hold the user's words: log only the kind of its "type" and its size.
        qCDebug(lcChatViewModel, "SSE: dropped malformed event (type: %s, length: %lld)", jsonTypeName(typeValue),
                static_cast<long long>(decoded.utf8Size));
        m_chat.turn()->noteUnreadStreamLine();
        return;
    }
    const QString type = typeValue.toString();

    if (type == QLatin1String("conversations_changed")) {
        if (!m_chat.isDisconnected())
            m_chat.setConversationsChanged(true);
        return;
    }
    if (m_chat.isDisconnected() && !crossThreadEventTypes().contains(type))
        return;
    const bool threadIndependent = isThreadIndependentEventType(type);
    if (m_chat.isTransitioning() && !threadIndependent)
        return;
    if (!threadIndependent) {
        const QJsonValue threadID = event.value(QStringLiteral("thread_id"));
        if (threadID.isString() && !threadID.toString().isEmpty() && threadID.toString() != m_chat.currentThreadID())
            return;
    }

    if (m_chat.onDuplexAgentStreamEvent) {
        const bool forVoice = type == QLatin1String("chunk") || type == QLatin1String("message_update")
            || type == QLatin1String("send_error")
            || (type == QLatin1String("message_add") && event.value(QStringLiteral("bubble_type")).toString() == QLatin1String("error"));
        if (forVoice)
            m_chat.onDuplexAgentStreamEvent(event.toVariantMap());
    }

    const std::optional<ChatStreamEventKind> kind = chatStreamEventKind(type);
    if (!kind) {
        if (noteUnknownEventType(type))
            qCDebug(lcChatViewModel, "SSE: unhandled event type (logged once): %s", qUtf8Printable(type));
        return;
    }
    m_receiver.dispatchStreamEvent(*kind, type, event);
}

void ChatEventStream::startEventStream(const QString& threadID)
{
    const std::optional<QUrl> base = baseURLOf(m_chat.backend());
    if (!m_chat.backend() || !base)
        return;
    const QString accessToken = endpointAuthToken(m_chat.backend());
    const QUrl baseURL = *base;
    m_chat.setConnectionState(ConnectionState::reconnecting(0));
    // Starting again stops a stream still running, so two never read one thread.
    m_sseTask.start([this, baseURL, threadID, accessToken](CancelToken token) {
        return connectEventStream(token, baseURL, threadID, accessToken);
    });
}

bool ChatEventStream::isOpeningStreamFor(const QString& threadID) const
{
    if (threadID.isEmpty() || threadID != m_chat.currentThreadID() || m_chat.isDisconnected() || m_openStreamThreadID == threadID)
        return false;
    // Attempt 0 is the first opening; a retry's gap is filled by its own history reload.
    return (m_chat.isConnecting() || m_sseTask.isRunning()) && m_chat.connectionState() == ConnectionState::reconnecting(0);
}

std::chrono::milliseconds ChatEventStream::defaultStreamRetryDelay(int attempt)
{
    if (attempt <= 0)
        return std::chrono::seconds(5);
    const double seconds = std::min(std::pow(2.0, attempt), 30.0);
    return std::chrono::milliseconds(static_cast<qint64>(seconds * 1000.0));
}

std::optional<QString> ChatEventStream::streamEventText(const QString& line)
{
    return SseParser::dataLinePayload(line);
}

QCoro::Task<> ChatEventStream::connectEventStream(CancelToken token, QUrl baseURL, QString threadID, QString accessToken)
{
    const std::optional<QUrl> url = ChatBackendRequests::stream(threadID).url(loopbackNormalizedURL(baseURL));
    if (!url || !url->isValid())
        co_return;

    // One request for every attempt: the base URL and token stay those of the start.
    const QNetworkRequest request = makeEventStreamRequest(*url, accessToken, baseURL);

    // Its own manager: a long-lived stream must not take one of the shared manager's slots.
    std::unique_ptr<QNetworkAccessManager> session(makeLoopbackSession(nullptr));
    // Coalesces readyRead, headers and finished into one wake-up of this task.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setInterval(0);

    int startCount = 0;
    bool firstConnection = true;
    m_openStreamThreadID.reset();
    for (;;) {
        token.throwIfCancelled();
        ScopedStreamReply stream;
        stream.open(session->get(request), wake);
        QNetworkReply* reply = stream.reply;

        SseParser parser;
        QStringList events; // kept from read to read
        bool headersSeen = false;
        bool readEvents = false;
        int failureCount = startCount;
        for (;;) {
            // A long event is decoded while the event loop goes on: a wake-up that came
            // meanwhile was missed, so the loop looks at the reply again before waiting.
            bool suspended = false;
            if (!headersSeen && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
                headersSeen = true;
                failureCount = startCount;
                readEvents = isSuccessStatus(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute));
                // Known before the state is announced: a send waiting for this stream goes out on it.
                if (readEvents)
                    m_openStreamThreadID = threadID;
                m_chat.setConnectionState(ConnectionState::connected());
                // A welcome the backend wrote before this stream opened sent its events to no one:
                // the still empty conversation reads its history once more.
                if (readEvents && firstConnection && m_chat.welcome()->answeredBeforeStream() == threadID && m_chat.messages().isEmpty())
                    m_chat.turn()->handleMessagesReloadEvent({});
                if (readEvents && firstConnection)
                    m_chat.welcome()->forgetAnsweredBeforeStream();
                // A reply that ended while no stream was open sent its end to no one: the
                // thread's state says whether it still runs. After a gap that holds even for a
                // reply this model never saw start, and the reload before this attempt may have
                // come before the reply was stored.
                if (readEvents && (m_chat.sendButtonState() == QLatin1String("stop") || !firstConnection))
                    m_streamOpenStateTask.start([this, threadID](CancelToken check) { return m_chat.history()->catchUpWithEndedTurn(check, threadID); });
                firstConnection = false;
            }
            if (headersSeen && reply->bytesAvailable() > 0) {
                // An error answer's body is never taken for events.
                if (!readEvents)
                    reply->readAll();
                if (readEvents) {
                    // Each "data: " line's text, decoded once from its bytes (as streamEventText reads it).
                    readEventStreamDataLines(*reply, wake, parser, events);
                    for (const QString& event : std::as_const(events)) {
                        token.throwIfCancelled();
                        if (event.size() <= kInlineStreamEventLength) {
                            m_chat.handleStreamEvent(event);
                        } else {
                            QCoro::Task<> receiving = receiveStreamEvent(token, event);
                            co_await token.task(std::move(receiving));
                            suspended = true;
                        }
                        failureCount = 0;
                    }
                }
            }
            if (reply->isFinished() && (!headersSeen || reply->bytesAvailable() == 0))
                break;
            if (suspended)
                continue;
            co_await token.signal(&wake, &QTimer::timeout);
        }
        token.throwIfCancelled();

        std::optional<QString> error;
        if (reply->error() != QNetworkReply::NoError)
            error = reply->errorString();
        stream.close();
        m_openStreamThreadID.reset();
        const int failure = (headersSeen ? failureCount : startCount) + 1;

        if (failure <= kStreamRetriesBeforePause) {
            m_chat.setConnectionState(ConnectionState::reconnecting(failure));
            const std::chrono::milliseconds delay = m_streamRetryDelay ? m_streamRetryDelay(failure) : defaultStreamRetryDelay(failure);
            co_await token.sleep(delay);
            co_await token.task(m_receiver.reloadHistoryAfterStreamGap(token, threadID));
            token.throwIfCancelled();
            startCount = failure;
            continue;
        }

        if (error)
            qCCritical(lcChatViewModel, "SSE error: %s", qUtf8Printable(Log::privateValue(*error)));
        if (m_chat.sendButtonState() == QLatin1String("stop") || m_chat.history()->preserveInterruptedTailByThread().contains(threadID)) {
            m_receiver.markStreamReplyInterrupted(threadID);
            m_chat.setConnectionState(ConnectionState::reconnecting(0));
            const std::chrono::milliseconds pause = m_streamRetryDelay ? m_streamRetryDelay(0) : defaultStreamRetryDelay(0);
            co_await token.sleep(pause);
            if (m_chat.currentThreadID() != threadID)
                co_return;
            co_await token.task(m_receiver.reloadHistoryAfterStreamGap(token, threadID));
            token.throwIfCancelled();
            startCount = 0;
            continue;
        }
        m_chat.setConnectionState(ConnectionState::disconnected());
        m_receiver.endStreamTurn();
        co_return;
    }
}

void ChatEventStream::stopEventStream()
{
    m_sseTask.cancel();
    m_chat.setConnectionState(ConnectionState::reconnecting(0));
}

#include "chat/engine/ChatKnowledgeNudge.h"
#include "chat/engine/ChatViewModel.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendEndpointRef.h"
#include "app/BackendReply.h"
#include "app/BackendRequest.h"
#include "app/BackendURL.h"
#include "app/BurstThrottle.h"
#include "app/EventStreamSlices.h"
#include "app/SseParser.h"
#include "chat/engine/ChatBackendRequests.h"
#include "chat/engine/ChatThreadActivity.h"
#include "chat/engine/ChatWelcome.h"
#include "platform/OwnedTask.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kStreamRetriesBeforePause = 5;

bool isSuccessStatus(const QVariant& status) { return status.toInt() >= 200 && status.toInt() <= 299; }

} // namespace

std::chrono::milliseconds ChatViewModel::defaultStreamRetryDelay(int attempt)
{
    if (attempt <= 0)
        return std::chrono::seconds(5);
    const double seconds = std::min(std::pow(2.0, attempt), 30.0);
    return std::chrono::milliseconds(static_cast<qint64>(seconds * 1000.0));
}

std::optional<QString> ChatViewModel::streamEventText(const QString& line)
{
    return SseParser::dataLinePayload(line);
}

QCoro::Task<> ChatViewModel::connectEventStream(CancelToken token, QUrl baseURL, QString threadID, QString accessToken)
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
                setConnectionState(ConnectionState::connected());
                // A welcome the backend wrote before this stream opened sent its events to no one:
                // the still empty conversation reads its history once more.
                if (readEvents && firstConnection && m_welcome->answeredBeforeStream() == threadID && m_messages.isEmpty())
                    handleMessagesReloadEvent({});
                if (readEvents && firstConnection)
                    m_welcome->forgetAnsweredBeforeStream();
                // A reply that ended while no stream was open sent its end to no one: the
                // thread's state says whether it still runs. After a gap that holds even for a
                // reply this model never saw start, and the reload before this attempt may have
                // come before the reply was stored.
                if (readEvents && (m_sendButtonState == QLatin1String("stop") || !firstConnection))
                    m_streamOpenStateTask.start([this, threadID](CancelToken check) { return catchUpWithEndedTurn(check, threadID); });
                firstConnection = false;
            }
            if (headersSeen && reply->bytesAvailable() > 0) {
                // An error answer's body is never taken for events.
                if (!readEvents)
                    reply->readAll();
                if (readEvents) {
                    // Each "data: " line's text, decoded once from its bytes (as streamEventText reads it).
                    const QStringList events = readEventStreamDataLines(*reply, wake, parser);
                    for (const QString& event : events) {
                        token.throwIfCancelled();
                        if (event.size() <= kInlineStreamEventLength) {
                            handleStreamEvent(event);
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
            setConnectionState(ConnectionState::reconnecting(failure));
            const std::chrono::milliseconds delay = m_streamRetryDelay ? m_streamRetryDelay(failure) : defaultStreamRetryDelay(failure);
            co_await token.sleep(delay);
            co_await token.task(reloadHistoryAfterStreamGap(token, threadID));
            token.throwIfCancelled();
            startCount = failure;
            continue;
        }

        if (error)
            qCCritical(lcChatViewModel, "SSE error: %s", qUtf8Printable(Log::privateValue(*error)));
        if (sendButtonState() == QLatin1String("stop") || preserveInterruptedTailByThread().contains(threadID)) {
            markStreamReplyInterrupted(threadID);
            setConnectionState(ConnectionState::reconnecting(0));
            const std::chrono::milliseconds pause = m_streamRetryDelay ? m_streamRetryDelay(0) : defaultStreamRetryDelay(0);
            co_await token.sleep(pause);
            if (currentThreadID() != threadID)
                co_return;
            co_await token.task(reloadHistoryAfterStreamGap(token, threadID));
            token.throwIfCancelled();
            startCount = 0;
            continue;
        }
        setConnectionState(ConnectionState::disconnected());
        endStreamTurn();
        co_return;
    }
}

QCoro::Task<> ChatViewModel::probeBackendHealth(CancelToken token)
{
    const BackendEndpointRef endpoint = backend();
    const std::optional<QUrl> baseURL = baseURLOf(endpoint);
    if (!endpoint || !baseURL)
        co_return;
    const std::optional<QUrl> url = ChatBackendRequests::health().url(loopbackNormalizedURL(*baseURL));
    if (!url)
        co_return;
    BackendConnection connection;
    connection.backend = endpoint;
    connection.baseURL = *baseURL;
    BackendRequest request = makeBackendRequest(connection, *url);
    request.timeout = ChatBackendRequests::kDefaultTimeout;
    const QPointer<QNetworkAccessManager> session = sharedLoopbackSession();
    const BackendReply reply = co_await token.task(sendBackendRequest(token, session, request));
    if (!reply.isSuccess())
        setSendError(backendUnavailableText());
}

QCoro::Task<> ChatViewModel::selectThreadOnBackend(CancelToken token, QString threadID)
{
    if (threadID.isEmpty())
        co_return;
    const QJsonObject body{{QStringLiteral("thread_id"), threadID}};
    const std::optional<QJsonObject> payload = body;
    co_await token.task(postThreadAction(token, QStringLiteral("set_thread"), payload));
}

QCoro::Task<bool> ChatViewModel::postEditAction(CancelToken token, QString action)
{
    QJsonObject body{{QStringLiteral("action"), action}};
    if (!currentThreadID().isEmpty())
        body.insert(QStringLiteral("thread_id"), currentThreadID());
    const std::optional<QJsonObject> payload = body;
    const bool accepted = co_await token.task(postThreadAction(token, QStringLiteral("message_action"), payload));
    co_return accepted;
}

QCoro::Task<> ChatViewModel::requestStop(CancelToken token, QString threadID)
{
    if (threadID.isEmpty() || !baseURLOf(backend()))
        co_return;
    const QJsonObject body{{QStringLiteral("thread_id"), threadID}};
    const std::optional<QJsonObject> payload = body;
    co_await token.task(postThreadAction(token, QStringLiteral("trigger_stop"), payload));
}

void ChatViewModel::disconnect()
{
    m_isDisconnected = true;
    m_threadActivity->setCoordinatorMode(false);
    m_threadActivity->setCoordinatorOpenTasks(0);
    m_threadActivity->setCouncilActive(false);
    m_threadActivity->setCouncilAwaitingSynthesis(false);
    m_threadActivity->setCouncilFailed(false);
    m_threadActivity->setCoordinatorBlockedTasks(0);
    m_threadActivity->setCoordinatorBatchID(QString());
    m_threadActivity->setCouncilFailureSummary(QString());
    m_threadActivity->setCouncilFailureBatchID(QString());
    m_threadActivity->setCouncilBatchID(QString());
    m_threadActivity->setCouncilSeatInProgress(QString());
    m_threadActivity->setCouncilPendingOfferID(QString());
    m_threadActivity->setCouncilPendingOfferRationale(QString());
    m_threadActivity->setBackgroundWork({});
    m_kanbanEventThrottle->reset();
    m_coordinatorRefreshTask.cancel();
    m_sseTask.cancel();
    m_connectTask.cancel();
    m_chunkFlushTimer.stop();
    m_messagesReloadTask.cancel();
    m_threadStateReloadTask.cancel();
    m_reattachRefreshTask.cancel();
    m_streamOpenStateTask.cancel();
    endStreamTurn();
    m_knowledgeNudge->setPendingAttachmentKbNudgeEvaluation(false);
    m_knowledgeNudge->setAttachmentKbIngestNudge(std::nullopt);
    m_chunkBuffer.clear();
    m_ignoreChunksUntilNextMessage = false;
    m_materializedBubbleIDs.clear();
}

#include "chat/engine/ChatEventStream.h"
#include "chat/engine/ChatHistory.h"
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
#include "chat/engine/ChatTurn.h"
#include "chat/engine/ChatWelcome.h"
#include "platform/OwnedTask.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>
#include <cmath>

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
    m_history->cancelReloads();
    m_connectTask.cancel();
    m_eventStream->cancel();
    endStreamTurn();
    m_knowledgeNudge->setPendingAttachmentKbNudgeEvaluation(false);
    m_knowledgeNudge->setAttachmentKbIngestNudge(std::nullopt);
    m_turn->clearChunks(false);
    m_materializedBubbleIDs.clear();
}

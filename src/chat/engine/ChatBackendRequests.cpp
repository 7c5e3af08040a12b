#include "chat/engine/ChatBackendRequests.h"

#include "app/BackendURL.h"

namespace {
ChatBackendRequest chatRequest(QByteArray method, QString path, std::optional<std::chrono::milliseconds> timeout)
{
    ChatBackendRequest request;
    request.method = std::move(method);
    request.path = std::move(path);
    request.timeout = timeout;
    return request;
}

ChatBackendRequest withThread(ChatBackendRequest request, const QString& threadID)
{
    request.query = {{QStringLiteral("thread_id"), threadID}};
    return request;
}
} // namespace

std::optional<QUrl> ChatBackendRequest::url(const std::optional<QUrl>& baseURL) const
{
    std::optional<QUrl> result = pathID ? backendURLForID(path, *pathID, baseURL) : backendURL(path, baseURL);
    if (!result)
        return std::nullopt;
    if (!pathSuffix.isEmpty())
        result = appendingPathSegments(*result, pathSuffix);
    if (!query.isEmpty())
        result = withQueryItems(*result, query);
    return result;
}

std::optional<BackendRequest> ChatBackendRequest::toBackendRequest(const BackendConnection& connection) const
{
    const std::optional<QUrl> target = url(connection.baseURL);
    if (!target)
        return std::nullopt;
    BackendRequest request = makeBackendRequest(connection, *target, method);
    if (timeout)
        request.timeout = *timeout;
    return request;
}

std::optional<BackendRequest> ChatBackendRequest::toLoopbackRequest(const BackendConnection& connection) const
{
    std::optional<BackendRequest> request = toBackendRequest(connection);
    if (request)
        request->url = loopbackNormalizedURL(request->url);
    return request;
}

namespace ChatBackendRequests {

ChatBackendRequest stream(const QString& threadID)
{
    ChatBackendRequest request = withThread(chatRequest("GET", QStringLiteral("chat/stream"), std::nullopt), threadID);
    request.accept = "text/event-stream";
    return request;
}

ChatBackendRequest health() { return chatRequest("GET", QStringLiteral("health"), kDefaultTimeout); }
ChatBackendRequest setThread() { return chatRequest("POST", QStringLiteral("set_thread"), kShortRequestTimeout); }
ChatBackendRequest messageAction() { return chatRequest("POST", QStringLiteral("message_action"), kShortRequestTimeout); }
ChatBackendRequest triggerStop() { return chatRequest("POST", QStringLiteral("trigger_stop"), kShortRequestTimeout); }
ChatBackendRequest regenerate() { return chatRequest("POST", QStringLiteral("regenerate"), kShortRequestTimeout); }
ChatBackendRequest keepInterrupted() { return chatRequest("POST", QStringLiteral("chat/keep_interrupted"), kShortRequestTimeout); }
ChatBackendRequest send() { return chatRequest("POST", QStringLiteral("send"), kShortRequestTimeout); }
ChatBackendRequest message() { return chatRequest("POST", QStringLiteral("message"), kUploadTimeout); }

ChatBackendRequest messages(const QString& threadID)
{
    return withThread(chatRequest("GET", QStringLiteral("chat/messages"), kDefaultTimeout), threadID);
}

ChatBackendRequest threadState(const QString& threadID)
{
    return withThread(chatRequest("GET", QStringLiteral("chat/thread_state"), kDefaultTimeout), threadID);
}

ChatBackendRequest contextUsage(const QString& threadID)
{
    return withThread(chatRequest("GET", QStringLiteral("chat/context_usage"), kDefaultTimeout), threadID);
}

ChatBackendRequest triggerAgentWelcome(const QString& conversationID)
{
    ChatBackendRequest request = chatRequest("POST", QStringLiteral("conversations"), kDefaultTimeout);
    request.pathID = conversationID;
    request.pathSuffix = QStringLiteral("trigger_agent_welcome");
    return request;
}

ChatBackendRequest mlxStatus(std::chrono::milliseconds timeout) { return chatRequest("GET", QStringLiteral("preferences/mlx/status"), timeout); }
ChatBackendRequest preferences() { return chatRequest("GET", QStringLiteral("preferences"), kLongTimeout); }
ChatBackendRequest councilApproveOffer() { return chatRequest("POST", QStringLiteral("council/approve_offer"), kDefaultTimeout); }
ChatBackendRequest councilDismissOffer() { return chatRequest("POST", QStringLiteral("council/dismiss_offer"), kDefaultTimeout); }
ChatBackendRequest councilStop() { return chatRequest("POST", QStringLiteral("council/stop"), kDefaultTimeout); }
ChatBackendRequest knowledgeDigest() { return chatRequest("POST", QStringLiteral("knowledge/digest"), kDefaultTimeout); }
ChatBackendRequest captures() { return chatRequest("POST", QStringLiteral("captures"), kDefaultTimeout); }

} // namespace ChatBackendRequests

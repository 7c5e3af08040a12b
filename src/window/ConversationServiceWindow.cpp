// The requests of the main window's list load and branch tabs, sent on the shared loopback
// session rather than a service's own.
#include "window/ConversationService.h"

#include "app/BackendURL.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <chrono>

namespace {

constexpr std::chrono::seconds kClosedBranchRestoreTimeout{30};

} // namespace

QCoro::Task<ConversationListReply> ConversationService::fetchConversationList(CancelToken token,
                                                                              BackendConnection connection)
{
    ConversationListReply result;
    const std::optional<QUrl> url = appendingPathAndQuery(
        connection.baseURL, {QStringLiteral("conversations")}, {{QStringLiteral("include_archived"), QStringLiteral("true")}});
    if (!url)
        co_return result;
    const BackendRequest request = makeBackendRequest(connection, *url);
    QCoro::Task<BackendReply> sending = sendBackendRequest(token, sharedLoopbackSession(), request);
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!reply.data) {
        result.failure = reply.error.value_or(QStringLiteral("no reply"));
        co_return result;
    }
    result.currentThreadHeader = reply.currentThreadHeader;
    // An error body is never a list.
    const QJsonDocument document = QJsonDocument::fromJson(*reply.data);
    if (reply.isSuccess() && document.isArray())
        result.conversations = Conversation::listFromJson(document.array());
    if (!result.conversations)
        result.failure = QStringLiteral("HTTP %1, not a conversation list").arg(reply.status.value_or(0));
    co_return result;
}

QCoro::Task<BackendReply> ConversationService::deleteBranchThread(CancelToken token, BackendConnection connection,
                                                                  QString threadID)
{
    const QUrl url = appendingPathSegment(appendingPathSegments(connection.baseURL, QStringLiteral("conversations")),
                                          pathIDOrInvalid(threadID));
    const BackendRequest request = makeBackendRequest(connection, url, "DELETE");
    QCoro::Task<BackendReply> sending = sendBackendRequest(token, sharedLoopbackSession(), request);
    co_return co_await token.task(std::move(sending));
}

QCoro::Task<BackendReply> ConversationService::restoreClosedBranch(CancelToken token, BackendConnection connection,
                                                                   QString branchID)
{
    const std::optional<QUrl> branchURL =
        backendURLForID(QStringLiteral("conversations"), branchID, std::optional<QUrl>(connection.baseURL));
    if (!branchURL)
        co_return BackendReply{};
    BackendRequest request =
        makeBackendRequest(connection, appendingPathSegments(*branchURL, QStringLiteral("restore")), "POST");
    request.timeout = kClosedBranchRestoreTimeout;
    QCoro::Task<BackendReply> sending = sendBackendRequest(token, sharedLoopbackSession(), request);
    co_return co_await token.task(std::move(sending));
}

#include "window/sidebar/SidebarDragItems.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendRequest.h"
#include "app/ExportAuthSession.h"
#include "app/StaticBackendEndpoint.h"
#include "window/ConversationService.h"
#include "window/sidebar/SidebarDragMimeData.h"
#include "window/sidebar/SidebarDragPayload.h"

ConversationFileExportError ConversationFileExportError::authorizationRequired()
{
    return {-2, QStringLiteral("Authorization was required and not provided.")};
}

ConversationFileExportError ConversationFileExportError::exportFailed()
{
    return {-1, QStringLiteral("Failed to export conversation.")};
}

QMimeData* SidebarDragItems::folderDragItem(const ConversationFolder& folder)
{
    return new SidebarDragMimeData(SidebarDragPayload::folderText(folder.id));
}

QMimeData* SidebarDragItems::conversationDragItem(const Conversation& conversation, const BackendEndpoint* backend)
{
    SidebarMarkdownFileRequest request;
    request.threadID = conversation.threadID;
    if (backend) {
        if (const std::optional<QUrl> baseURL = backend->baseURL())
            request.baseURL = loopbackNormalizedURL(*baseURL);
        request.authToken = backend->authToken();
    }
    return new SidebarDragMimeData(SidebarDragPayload::threadText(conversation.threadID), request,
                                   suggestedName(conversation));
}

QString SidebarDragItems::suggestedName(const Conversation& conversation)
{
    if (conversation.title.isEmpty())
        return QStringLiteral("conversation");
    return conversation.title;
}

QCoro::Task<SidebarMarkdownFileResult> SidebarDragItems::loadMarkdownFileRepresentation(
    CancelToken token, SidebarMarkdownFileRequest request)
{
    SidebarMarkdownFileResult result;
    QCoro::Task<bool> confirming = ExportAuthSession::shared().authenticate(QString::fromLatin1(kExportReason));
    const bool authorized = co_await token.task(std::move(confirming));
    if (!authorized) {
        result.error = ConversationFileExportError::authorizationRequired();
        co_return result;
    }
    result.error = ConversationFileExportError::exportFailed();
    if (!request.baseURL)
        co_return result;

    // The address and token captured when the drag began, not the backend's current ones.
    StaticBackendEndpoint captured(*request.baseURL, request.authToken);
    const std::optional<BackendConnection> connection = connectionNow(&captured);
    if (!connection)
        co_return result;
    QCoro::Task<std::optional<ConversationMarkdownExport>> exporting =
        ConversationService::exportMarkdown(token, *connection, request.threadID);
    const std::optional<ConversationMarkdownExport> exported = co_await token.task(std::move(exporting));
    if (!exported)
        co_return result;

    const ConversationServiceResult<QUrl> file =
        ConversationService::exportMarkdownFile(exported->title, exported->document);
    if (!file.ok())
        co_return result;
    result.error.reset();
    result.fileURL = file.value;
    co_return result;
}

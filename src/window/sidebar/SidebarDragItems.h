#pragma once

#include "app/Conversation.h"
#include "platform/OwnedTask.h"
#include "window/ConversationFolder.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <optional>

class BackendEndpoint;
class QMimeData;

// An error a receiver of a dragged conversation's file gets instead of the file.
struct ConversationFileExportError
{
    static constexpr char kDomain[] = "com.kavo.export";

    int code = 0;
    QString message;

    // -2: the device owner was not confirmed.
    static ConversationFileExportError authorizationRequired();
    // -1: no backend address, no document, or the file could not be written.
    static ConversationFileExportError exportFailed();

    bool operator==(const ConversationFileExportError&) const = default;
};

// What a conversation drag captures when it begins; a backend restart later does not change it.
struct SidebarMarkdownFileRequest
{
    QString threadID;
    std::optional<QUrl> baseURL; // absent while the backend was not ready
    QString authToken;
};

// The file of a dragged conversation, or why there is none.
struct SidebarMarkdownFileResult
{
    std::optional<QUrl> fileURL;
    std::optional<ConversationFileExportError> error;
};

// The drag items of the sidebar's rows. Every item carries its payload text; a conversation's
// item also offers the conversation as a Markdown file, made only when a receiver asks for it.
class SidebarDragItems
{
public:
    static constexpr char kExportReason[] = "Export conversation as Markdown";

    // Owned by the caller (the drag takes it over).
    static QMimeData* folderDragItem(const ConversationFolder& folder);
    // Captures the backend's address and token now.
    static QMimeData* conversationDragItem(const Conversation& conversation, const BackendEndpoint* backend);

    // The name suggested to receivers: the title, or "conversation" when it is empty.
    static QString suggestedName(const Conversation& conversation);

    // Confirms the device owner first (within the grace period without asking), then exports and
    // writes the file. The backend is never contacted before the owner is confirmed.
    static QCoro::Task<SidebarMarkdownFileResult> loadMarkdownFileRepresentation(CancelToken token,
                                                                                 SidebarMarkdownFileRequest request);
};

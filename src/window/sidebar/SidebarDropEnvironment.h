#pragma once

#include "app/Conversation.h"
#include "window/ConversationFolder.h"
#include "window/ConversationService.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

// What the drop handling reads and changes of the main window's sidebar state, built afresh by
// the main window for every drop. Every drop task keeps its own copy until it ends, so the
// closures must stay safe to call after the drop (guard the window with a QPointer).
struct SidebarDropEnvironment
{
    // The top-level entries from top to bottom: folder ids and thread ids of unfiled conversations.
    std::function<QStringList()> getSidebarOrder;
    std::function<void(QStringList)> setSidebarOrder;
    std::function<QList<Conversation>()> getConversations;
    std::function<void(QList<Conversation>)> setConversations;
    std::function<QList<ConversationFolder>()> getFolders;
    std::function<void(QList<ConversationFolder>)> setFolders;
    std::function<void(QStringList)> setFolderDisplayOrder;
    // Clears the list's drop-target row.
    std::function<void()> clearDropTarget;
    // Absent while the backend is not ready.
    std::function<std::optional<QUrl>()> baseURL;
    std::function<QString()> authToken;
    const ConversationService& conversationService;
    std::function<void(QString)> setConversationActionError;
    // Files the conversation into the folder (none unfiles), reloads the list and reports its own failures.
    std::function<QCoro::Task<>(QString threadID, std::optional<QString> folderID)> organizeConversation;
    // Re-checks the selection against the lists; the reason is a free label.
    std::function<void(QString reason)> sanitizeSidebarSelection;
    // Stores the folder order of the sidebar on the backend.
    std::function<QCoro::Task<>()> persistFolderOrder;
    // Starts storing the conversation list's order on the backend.
    std::function<void()> persistConversationOrder;
};

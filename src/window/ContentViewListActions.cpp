// The conversation list's actions, bound to the parts of the window that carry them out.
#include "window/ContentView.h"

#include "window/ConversationNameSheets.h"

#include "app/BackendEndpoint.h"
#include "window/sidebar/SidebarConversationListView.h"
#include "window/sidebar/SidebarDragItems.h"
#include "window/sidebar/SidebarDropHandling.h"
#include "window/sidebar/SidebarListActions.h"
#include "window/sidebar/SidebarListState.h"

void ContentView::wireSidebarActions()
{
    SidebarListActions actions;
    actions.onNewConversation = [this] {
        m_createTask.start([this](CancelToken token) { return m_listActions->createConversation(token); });
    };
    actions.onNewFolder = [this] { m_nameSheets->presentCreateFolderSheet(); };
    actions.onConversationTap = [this](const Conversation& conversation, Qt::KeyboardModifiers modifiers) {
        m_selection->handleConversationClick(conversation, modifiers);
    };
    actions.onTrashRowTap = [this](const Conversation& conversation) { m_selection->handleTrashRowClick(conversation); };
    actions.onRenameFolder = [this](const ConversationFolder& folder) { m_nameSheets->presentRenameFolderSheet(folder); };
    actions.onDeleteFolder = [this](const ConversationFolder& folder) { m_nameSheets->setFolderToDelete(folder); };
    actions.onRenameSubmit = [this](const QString& threadID) {
        // The inline editor and the Rename Tab sheet edit the same text.
        m_nameSheets->renameText() = m_sidebarState->renameText();
        m_sidebarState->setEditingConversationID(std::nullopt);
        launchThreadTask([this, threadID](CancelToken) { return m_nameSheets->commitRename(threadID); });
    };
    actions.onPinToggle = [this](const Conversation& conversation) {
        launchThreadTask([this, conversation](CancelToken) { return m_listActions->togglePinned(conversation); });
    };
    actions.onArchiveToggle = [this](const Conversation& conversation) {
        launchThreadTask([this, conversation](CancelToken) { return m_listActions->toggleArchived(conversation); });
    };
    actions.onMoveToFolder = [this](const QString& threadID, const QString& folderID) {
        launchThreadTask([this, threadID, folderID](CancelToken) {
            return m_listActions->moveConversationToFolder(threadID, folderID);
        });
    };
    actions.onShare = [this](const QString& threadID) {
        launchThreadTask([this, threadID](CancelToken) { return m_listActions->shareConversation(threadID); });
    };
    actions.onExportMarkdown = [this](const QString& threadID) {
        launchThreadTask([this, threadID](CancelToken) { return m_listActions->exportConversationMarkdown(threadID); });
    };
    actions.onMoveToTrash = [this](const QSet<QString>& threadIDs) { m_trash->setConversationsToDelete(threadIDs); };
    actions.onRestoreFromTrash = [this](const QString& threadID) {
        launchThreadTask([this, threadID](CancelToken) { return m_trash->restoreFromTrash(threadID); });
    };
    actions.onEraseFromTrash = [this](const QString& threadID) {
        launchThreadTask([this, threadID](CancelToken) { return m_trash->eraseFromTrash(threadID); });
    };
    actions.onEmptyTrash = [this] { launchThreadTask([this](CancelToken) { return m_trash->emptyTrash(); }); };
    actions.onRowDrop = [this](const SidebarDisplayRow& row, const QMimeData* data) {
        return handleSidebarRowDrop(data, row, m_listActions->makeDropEnvironment());
    };
    actions.onContainerDrop = [this](const QMimeData* data) {
        return handleSidebarContainerDrop(data, m_listActions->makeDropEnvironment());
    };
    actions.conversationDragData = [this](const Conversation& conversation) {
        return SidebarDragItems::conversationDragItem(conversation, m_endpoint.data());
    };
    actions.folderDragData = [](const ConversationFolder& folder) { return SidebarDragItems::folderDragItem(folder); };
    m_conversationList->setActions(actions);
}

#include "window/ConversationSidebar.h"

#include "app/BackendEndpointCalls.h"
#include "app/Conversation.h"
#include "app/PendingWrites.h"
#include "window/ConversationListActions.h"
#include "window/ConversationListModel.h"
#include "window/ConversationNameSheets.h"
#include "window/ConversationSelection.h"
#include "window/ConversationTrash.h"
#include "window/sidebar/SidebarColumnView.h"
#include "window/sidebar/SidebarConversationListView.h"
#include "window/sidebar/SidebarDragItems.h"
#include "window/sidebar/SidebarDropHandling.h"
#include "window/sidebar/SidebarListActions.h"
#include "window/sidebar/SidebarListState.h"
#include "window/sidebar/SidebarModeRail.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace {

constexpr int kConversationSidebarWidth = 260;

} // namespace

ConversationSidebar::ConversationSidebar(Context context, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context))
{
    m_modeRail = new SidebarModeRail(m_context.host);
    m_modeRail->setOnSetWorkspaceMode(m_context.setWorkspaceMode);
    m_column = new SidebarColumnView(m_context.host);
    m_column->setFixedWidth(kConversationSidebarWidth);
    m_conversationList = new SidebarConversationListView(m_context.state);
    m_column->setColumn(SidebarColumnView::Column::chat, m_conversationList);
    m_context.list->setSidebarSink(
        [this](const SidebarListContent& content) { m_conversationList->setContent(content); });
    wireListActions();
    m_context.list->showInSidebar();
    // The row's field hands its title on only with Return: a quit hands on a changed one as
    // Return would, and waits for it (the sheets count the rename until the backend answers).
    PendingWrites::Writer typedTitle;
    typedTitle.flush = [this] {
        if (hasUnsubmittedRename())
            submitRename(*m_context.state->editingConversationID());
    };
    typedTitle.isPending = [this] { return hasUnsubmittedRename(); };
    typedTitle.describe = [this] {
        return QStringList{ConversationNameSheets::newTitleText(m_context.state->renameText().trimmed())};
    };
    PendingWrites::shared().add(this, std::move(typedTitle));
}

void ConversationSidebar::submitRename(const QString& threadID)
{
    // The inline editor and the Rename Tab sheet edit the same text.
    m_context.nameSheets->renameText() = m_context.state->renameText();
    m_context.state->setEditingConversationID(std::nullopt);
    m_context.launch([this, threadID](CancelToken) { return m_context.nameSheets->commitRename(threadID); });
}

bool ConversationSidebar::hasUnsubmittedRename() const
{
    const std::optional<QString>& editing = m_context.state->editingConversationID();
    if (!editing)
        return false;
    const QString title = m_context.state->renameText().trimmed();
    // A blank field renames nothing, and an unchanged title needs no request.
    if (title.isEmpty())
        return false;
    const std::optional<Conversation> listed = m_context.list->listedConversation(*editing);
    return !listed || listed->title != title;
}

void ConversationSidebar::wireListActions()
{
    SidebarListActions actions;
    actions.onNewConversation = m_context.newConversation;
    actions.onNewFolder = [this] { m_context.nameSheets->presentCreateFolderSheet(); };
    actions.onConversationTap = [this](const Conversation& conversation, Qt::KeyboardModifiers modifiers) {
        m_context.selection->handleConversationClick(conversation, modifiers);
    };
    actions.onTrashRowTap = [this](const Conversation& conversation) { m_context.selection->handleTrashRowClick(conversation); };
    actions.onRenameFolder = [this](const ConversationFolder& folder) { m_context.nameSheets->presentRenameFolderSheet(folder); };
    actions.onDeleteFolder = [this](const ConversationFolder& folder) { m_context.nameSheets->setFolderToDelete(folder); };
    actions.onRenameSubmit = [this](const QString& threadID) { submitRename(threadID); };
    actions.onPinToggle = [this](const Conversation& conversation) {
        m_context.launch([this, conversation](CancelToken) { return m_context.listActions->togglePinned(conversation); });
    };
    actions.onArchiveToggle = [this](const Conversation& conversation) {
        m_context.launch([this, conversation](CancelToken) { return m_context.listActions->toggleArchived(conversation); });
    };
    actions.onMoveToFolder = [this](const QString& threadID, const QString& folderID) {
        m_context.launch([this, threadID, folderID](CancelToken) {
            return m_context.listActions->moveConversationToFolder(threadID, folderID);
        });
    };
    actions.onShare = [this](const QString& threadID) {
        m_context.launch([this, threadID](CancelToken) { return m_context.listActions->shareConversation(threadID); });
    };
    actions.onExportMarkdown = [this](const QString& threadID) {
        m_context.launch([this, threadID](CancelToken) { return m_context.listActions->exportConversationMarkdown(threadID); });
    };
    actions.onMoveToTrash = [this](const QSet<QString>& threadIDs) { m_context.trash->setConversationsToDelete(threadIDs); };
    actions.onRestoreFromTrash = [this](const QString& threadID) {
        m_context.launch([this, threadID](CancelToken) { return m_context.trash->restoreFromTrash(threadID); });
    };
    actions.onEraseFromTrash = [this](const QString& threadID) {
        m_context.launch([this, threadID](CancelToken) { return m_context.trash->eraseFromTrash(threadID); });
    };
    actions.onEmptyTrash = [this] { m_context.launch([this](CancelToken) { return m_context.trash->emptyTrash(); }); };
    actions.onRowDrop = [this](const SidebarDisplayRow& row, const QMimeData* data) {
        return handleSidebarRowDrop(data, row, m_context.listActions->makeDropEnvironment());
    };
    actions.onContainerDrop = [this](const QMimeData* data) {
        return handleSidebarContainerDrop(data, m_context.listActions->makeDropEnvironment());
    };
    actions.conversationDragData = [this](const Conversation& conversation) {
        return SidebarDragItems::conversationDragItem(conversation, m_context.endpoint.data());
    };
    actions.folderDragData = [](const ConversationFolder& folder) { return SidebarDragItems::folderDragItem(folder); };
    m_conversationList->setActions(actions);
}

#include "window/ContentView.h"

#include "window/ConversationNameSheets.h"

#include "app/AppState.h"
#include "app/BackendEndpoint.h"
#include "app/BackendRequest.h"
#include "app/ExportAuthSession.h"
#include "app/TrustSeverity.h"
#include "platform/Log.h"
#include "window/ContentViewLog.h"
#include "window/ConversationMarkdownSavePanel.h"
#include "window/TrackedTaskSlot.h"
#include "window/sidebar/SidebarConversationListView.h"
#include "window/sidebar/SidebarDragItems.h"
#include "window/sidebar/SidebarDropHandling.h"
#include "window/sidebar/SidebarListState.h"
#include "window/sidebar/SidebarSelectionBindings.h"

namespace {

QCoro::Task<> contentViewNoListWork()
{
    co_return;
}

// Drop tasks may outlive the window, so they use a service of their own.
const ConversationService& contentViewDropService()
{
    static const ConversationService service;
    return service;
}

} // namespace

void ContentView::wireSidebarActions()
{
    SidebarListActions actions;
    actions.onNewConversation = [this] {
        m_createTask.start([this](CancelToken token) { return createConversation(token); });
    };
    actions.onNewFolder = [this] { m_nameSheets->presentCreateFolderSheet(); };
    actions.onConversationTap = [this](const Conversation& conversation, Qt::KeyboardModifiers modifiers) {
        SidebarSelectionBindings bindings;
        bindings.selectedConversationIDs = m_sidebarState->selectedConversationIDs();
        bindings.selectedConversation = m_selectedConversation;
        bindings.selectedFolderID = m_sidebarState->selectedFolderID();
        bindings.sidebarSelectionAnchorThreadID = m_sidebarSelectionAnchorThreadID;
        bindings.handleConversationClick(conversation, m_conversations, m_folderLayout.folders,
                                         m_folderLayout.sidebarOrder, m_sidebarState->expandedFolderIDs(), modifiers);
        m_sidebarSelectionAnchorThreadID = bindings.sidebarSelectionAnchorThreadID;
        m_sidebarState->setSelectedFolderID(bindings.selectedFolderID);
        setSelectedConversation(bindings.selectedConversation);
        setSelectedConversationIDs(bindings.selectedConversationIDs);
    };
    actions.onTrashRowTap = [this](const Conversation& conversation) {
        m_sidebarState->setSelectedFolderID(std::nullopt);
        setSelectedConversationIDs({conversation.threadID});
        setSelectedConversation(conversation);
    };
    actions.onRenameFolder = [this](const ConversationFolder& folder) { m_nameSheets->presentRenameFolderSheet(folder); };
    actions.onDeleteFolder = [this](const ConversationFolder& folder) { m_nameSheets->setFolderToDelete(folder); };
    actions.onRenameSubmit = [this](const QString& threadID) {
        // The inline editor and the Rename Tab sheet edit the same text.
        m_nameSheets->renameText() = m_sidebarState->renameText();
        m_sidebarState->setEditingConversationID(std::nullopt);
        launchThreadTask([this, threadID](CancelToken) { return m_nameSheets->commitRename(threadID); });
    };
    actions.onPinToggle = [this](const Conversation& conversation) {
        launchThreadTask([this, conversation](CancelToken) { return togglePinned(conversation); });
    };
    actions.onArchiveToggle = [this](const Conversation& conversation) {
        launchThreadTask([this, conversation](CancelToken) { return toggleArchived(conversation); });
    };
    actions.onMoveToFolder = [this](const QString& threadID, const QString& folderID) {
        launchThreadTask([this, threadID, folderID](CancelToken) { return moveConversationToFolder(threadID, folderID); });
    };
    actions.onShare = [this](const QString& threadID) {
        launchThreadTask([this, threadID](CancelToken) { return shareConversation(threadID); });
    };
    actions.onExportMarkdown = [this](const QString& threadID) {
        launchThreadTask([this, threadID](CancelToken) { return exportConversationMarkdown(threadID); });
    };
    actions.onMoveToTrash = [this](const QSet<QString>& threadIDs) { setConversationsToDelete(threadIDs); };
    actions.onRestoreFromTrash = [this](const QString& threadID) {
        launchThreadTask([this, threadID](CancelToken) { return restoreFromTrash(threadID); });
    };
    actions.onEraseFromTrash = [this](const QString& threadID) {
        launchThreadTask([this, threadID](CancelToken) { return eraseFromTrash(threadID); });
    };
    actions.onEmptyTrash = [this] { launchThreadTask([this](CancelToken) { return emptyTrash(); }); };
    actions.onRowDrop = [this](const SidebarDisplayRow& row, const QMimeData* data) {
        return handleSidebarRowDrop(data, row, makeDropEnvironment());
    };
    actions.onContainerDrop = [this](const QMimeData* data) {
        return handleSidebarContainerDrop(data, makeDropEnvironment());
    };
    actions.conversationDragData = [this](const Conversation& conversation) {
        return SidebarDragItems::conversationDragItem(conversation, m_endpoint.data());
    };
    actions.folderDragData = [](const ConversationFolder& folder) { return SidebarDragItems::folderDragItem(folder); };
    m_conversationList->setActions(actions);
}

// MARK: organise

QCoro::Task<> ContentView::togglePinned(Conversation conversation)
{
    // The value asked for follows the last click still on its way, so two quick clicks end
    // where the user left them; the requests of one conversation go out one after another.
    const QString threadID = conversation.threadID;
    const bool current = m_pendingPinned.contains(threadID) ? m_pendingPinned.value(threadID)
                                                            : conversation.pinned.value_or(false);
    const bool target = !current;
    m_pendingPinned.insert(threadID, target);
    QCoro::Task<> organizing = organizeInOrder(threadID, std::nullopt, target, std::nullopt);
    const CancelToken token = m_viewToken; // the view may be gone when the request ends
    co_await std::move(organizing);
    if (token.isCancelled())
        co_return;
    if (m_pendingPinned.value(threadID) == target)
        m_pendingPinned.remove(threadID);
}

QCoro::Task<> ContentView::toggleArchived(Conversation conversation)
{
    const QString threadID = conversation.threadID;
    const bool current = m_pendingArchived.contains(threadID) ? m_pendingArchived.value(threadID)
                                                              : conversation.archived.value_or(false);
    const bool target = !current;
    m_pendingArchived.insert(threadID, target);
    QCoro::Task<> organizing = organizeInOrder(threadID, std::nullopt, std::nullopt, target);
    const CancelToken token = m_viewToken; // the view may be gone when the request ends
    co_await std::move(organizing);
    if (token.isCancelled())
        co_return;
    if (m_pendingArchived.value(threadID) == target)
        m_pendingArchived.remove(threadID);
}

QCoro::Task<> ContentView::moveConversationToFolder(QString threadID, QString folderID)
{
    QCoro::Task<> organizing = organizeInOrder(threadID, folderID, std::nullopt, std::nullopt);
    co_await std::move(organizing);
}

QCoro::Task<> ContentView::organizeInOrder(QString threadID, std::optional<QString> folderID, std::optional<bool> pinned,
                                           std::optional<bool> archived)
{
    const std::optional<BackendConnection> backend = connectionNow(m_endpoint.data());
    if (!backend)
        co_return;
    try {
        // Wait for the earlier organise requests to end, oldest first.
        const quint64 ticket = ++m_organizeTickets;
        while (m_organizeServed + 1 != ticket) {
            co_await m_viewToken.signal(this, &ContentView::organizeServed);
        }
        QCoro::Task<ConversationServiceFailure> organizing =
            m_conversationService.organizeConversation(m_viewToken, *backend, threadID, folderID, pinned, archived);
        const ConversationServiceFailure failure = co_await m_viewToken.task(std::move(organizing));
        ++m_organizeServed;
        emit organizeServed();
        if (failure) {
            m_conversationActionError = failure->message;
            reportErrorFields();
            co_return;
        }
        QCoro::Task<> reloading = runTrackedListLoad(m_viewToken);
        co_await m_viewToken.task(std::move(reloading));
    } catch (const TaskCancelled&) {
    }
}

// MARK: share and export

QCoro::Task<> ContentView::exportForSharing(QString threadID, QString reason, bool share)
{
    const std::optional<BackendConnection> backend = connectionNow(m_endpoint.data());
    if (!backend)
        co_return;
    try {
        bool allowed = false;
        if (authenticateDeviceOwner) {
            QCoro::Task<bool> asking = authenticateDeviceOwner(reason);
            allowed = co_await m_viewToken.task(std::move(asking));
        } else {
            QCoro::Task<bool> asking = ExportAuthSession::shared().authenticate(reason);
            allowed = co_await m_viewToken.task(std::move(asking));
        }
        if (!allowed)
            co_return;
        QCoro::Task<std::optional<ConversationMarkdownExport>> exporting =
            ConversationService::exportMarkdown(m_viewToken, *backend, threadID);
        const std::optional<ConversationMarkdownExport> exported = co_await m_viewToken.task(std::move(exporting));
        if (!exported)
            co_return;
        if (share) {
            ConversationService::shareConversation(exported->title, exported->document);
        } else if (saveMarkdownWithPanel) {
            saveMarkdownWithPanel(exported->title, exported->document);
        } else {
            ConversationMarkdownSavePanel* panel =
                ConversationMarkdownSavePanel::open(window(), exported->title, exported->document);
            // A failed write is shown, never passed over.
            connect(panel, &ConversationMarkdownSavePanel::failed, this,
                    [this](const QString& message) { showInlineStatus(message, TrustSeverity::warn); });
        }
    } catch (const TaskCancelled&) {
    }
}

QCoro::Task<> ContentView::shareConversation(QString threadID)
{
    const QString reason = tr("Share conversation");
    QCoro::Task<> sharing = exportForSharing(threadID, reason, true);
    co_await std::move(sharing);
}

QCoro::Task<> ContentView::exportConversationMarkdown(QString threadID)
{
    const QString reason = tr("Export conversation as Markdown");
    QCoro::Task<> exporting = exportForSharing(threadID, reason, false);
    co_await std::move(exporting);
}

// MARK: drops and order

QCoro::Task<> ContentView::organizeConversationIntoFolder(QString threadID, std::optional<QString> folderID)
{
    try {
        const std::optional<BackendConnection> backend = connectionNow(m_endpoint.data());
        if (!backend)
            co_return;
        std::optional<QString> filing = QString(); // "" unfiles
        if (folderID)
            filing = folderID;
        QCoro::Task<ConversationServiceFailure> organizing = m_conversationService.organizeConversation(
            m_viewToken, *backend, threadID, filing, std::nullopt, std::nullopt);
        const ConversationServiceFailure failure = co_await m_viewToken.task(std::move(organizing));
        if (failure) {
            m_conversationActionError = failure->message;
            reportErrorFields();
            co_return;
        }
        QCoro::Task<> reloading = runTrackedListLoad(m_viewToken);
        co_await m_viewToken.task(std::move(reloading));
    } catch (const TaskCancelled&) {
    }
}

QCoro::Task<> ContentView::persistFolderOrder()
{
    try {
        const std::optional<BackendConnection> backend = connectionNow(m_endpoint.data());
        if (!backend)
            co_return;
        QSet<QString> folderIDs;
        for (const ConversationFolder& folder : std::as_const(m_folderLayout.folders))
            folderIDs.insert(folder.id);
        QStringList order;
        for (const QString& entry : std::as_const(m_folderLayout.sidebarOrder)) {
            if (folderIDs.contains(entry))
                order.append(entry);
        }
        m_folderLayout.folderDisplayOrder = order;
        QCoro::Task<ConversationServiceFailure> storing = m_conversationService.reorderFolders(m_viewToken, *backend, order);
        const ConversationServiceFailure failure = co_await m_viewToken.task(std::move(storing));
        if (failure) {
            m_folderCreationError = failure->message;
            reportErrorFields();
        }
    } catch (const TaskCancelled&) {
    }
}

void ContentView::persistConversationOrder()
{
    const std::optional<BackendConnection> backend = connectionNow(m_endpoint.data());
    if (!backend)
        return;
    QStringList ids;
    for (const Conversation& conversation : std::as_const(m_conversations))
        ids.append(conversation.threadID);
    const BackendConnection connection = *backend;
    // The outcome is not shown and nothing is reloaded.
    launchThreadTask([ids, connection](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<bool> storing = contentViewDropService().reorderConversations(token, connection, ids);
        co_await token.task(std::move(storing));
    });
}

SidebarDropEnvironment ContentView::makeDropEnvironment()
{
    const QPointer<ContentView> self(this);
    SidebarDropEnvironment environment{
        .getSidebarOrder = [self] { return self ? self->m_folderLayout.sidebarOrder : QStringList(); },
        .setSidebarOrder =
            [self](QStringList order) {
                if (!self)
                    return;
                self->m_folderLayout.sidebarOrder = order;
                self->pushSidebarContent();
            },
        .getConversations = [self] { return self ? self->m_conversations : QList<Conversation>(); },
        .setConversations =
            [self](QList<Conversation> conversations) {
                if (!self)
                    return;
                self->setConversationsLocally(conversations);
                self->pushSidebarContent();
            },
        .getFolders = [self] { return self ? self->m_folderLayout.folders : QList<ConversationFolder>(); },
        .setFolders =
            [self](QList<ConversationFolder> folders) {
                if (!self)
                    return;
                self->m_folderLayout.folders = folders;
                self->pushSidebarContent();
            },
        .setFolderDisplayOrder =
            [self](QStringList order) {
                if (self)
                    self->m_folderLayout.folderDisplayOrder = order;
            },
        .clearDropTarget =
            [self] {
                if (self)
                    self->m_sidebarState->setDropTargetRowID(std::nullopt);
            },
        .baseURL = [self] { return self ? baseURLOf(self->m_endpoint.data()) : std::nullopt; },
        .authToken = [self] { return self && self->m_endpoint ? self->m_endpoint->authToken() : QString(); },
        .conversationService = contentViewDropService(),
        .setConversationActionError =
            [self](QString message) {
                if (!self)
                    return;
                self->m_conversationActionError = message;
                self->reportErrorFields();
            },
        .organizeConversation =
            [self](QString threadID, std::optional<QString> folderID) {
                if (!self)
                    return contentViewNoListWork();
                return self->organizeConversationIntoFolder(threadID, folderID);
            },
        .sanitizeSidebarSelection =
            [self](QString) {
                if (self)
                    self->sanitizeSidebarSelection();
            },
        .persistFolderOrder =
            [self] {
                if (!self)
                    return contentViewNoListWork();
                return self->persistFolderOrder();
            },
        .persistConversationOrder =
            [self] {
                if (self)
                    self->persistConversationOrder();
            },
    };
    return environment;
}

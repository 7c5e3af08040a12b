#include "window/ContentView.h"

#include "app/AppState.h"
#include "app/BackendRequest.h"
#include "app/BackendEndpoint.h"
#include "platform/Log.h"
#include "window/ContentViewLog.h"
#include "window/ConversationMarkdownSavePanel.h"
#include "window/TrackedTaskSlot.h"
#include "window/sidebar/SidebarColumnView.h"
#include "window/sidebar/SidebarConversationListView.h"
#include "window/sidebar/SidebarDragItems.h"
#include "window/sidebar/SidebarDropHandling.h"
#include "window/sidebar/SidebarListState.h"
#include "window/sidebar/SidebarModeRail.h"
#include "window/sidebar/SidebarSelectionBindings.h"

#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

constexpr int kContentViewSidebarWidth = 260;

QCoro::Task<> contentViewNoSidebarWork()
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

void ContentView::buildSidebar()
{
    m_modeRail = new SidebarModeRail(this);
    m_modeRail->setOnSetWorkspaceMode([this](MainWorkspaceMode mode) { setWorkspaceMode(mode); });
    m_sidebarColumn = new SidebarColumnView(this);
    m_sidebarColumn->setFixedWidth(kContentViewSidebarWidth);
    m_conversationList = new SidebarConversationListView(m_sidebarState);
    m_sidebarColumn->setColumn(SidebarColumnView::Column::chat, m_conversationList);
    wireSidebarActions();
    pushSidebarContent();
}

void ContentView::setWorkspaceModeToChat()
{
    setWorkspaceMode(MainWorkspaceMode::Chat);
}

void ContentView::pushSidebarContent()
{
    SidebarListContent content;
    content.conversations = m_conversations;
    content.folders = m_folderLayout.folders;
    content.trashedConversations = m_trashedConversations;
    content.sidebarOrder = m_folderLayout.sidebarOrder;
    m_conversationList->setContent(content);
}

void ContentView::runListChange(std::function<QCoro::Task<>(CancelToken, BackendConnection)> change)
{
    const std::optional<BackendConnection> connection = connectionNow(m_endpoint.data());
    if (!connection)
        return;
    m_listChangeTasks.remove_if([](const OwnedTask& task) { return !task.isRunning(); });
    m_listChangeTasks.emplace_back().start(
        [this, change = std::move(change), connection = *connection](CancelToken token) -> QCoro::Task<> {
            QCoro::Task<> changing = change(token, connection);
            co_await token.task(std::move(changing));
            // Every list change ends in a full reload from the backend.
            QCoro::Task<> reloading = runTrackedListLoad(token);
            co_await token.task(std::move(reloading));
        });
}

void ContentView::wireSidebarActions()
{
    SidebarListActions actions;
    actions.onNewConversation = [this] {
        m_createTask.start([this](CancelToken token) { return createConversation(token); });
    };
    actions.onNewFolder = [this] {
        auto* dialog = new QInputDialog(this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setWindowTitle(tr("New Folder"));
        dialog->setLabelText(tr("Folder name"));
        connect(dialog, &QInputDialog::textValueSelected, this, [this](const QString& text) {
            const QString name = text.trimmed();
            if (name.isEmpty())
                return;
            runListChange([this, name](CancelToken token, BackendConnection connection) -> QCoro::Task<> {
                QCoro::Task<ConversationServiceResult<ConversationFolder>> creating =
                    m_conversationService.createFolder(token, connection, name);
                const ConversationServiceResult<ConversationFolder> created = co_await token.task(std::move(creating));
                if (!created.ok())
                    m_conversationActionError = created.error.message;
            });
        });
        dialog->open();
    };
    actions.onRenameFolder = [this](const ConversationFolder& folder) {
        auto* dialog = new QInputDialog(this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setWindowTitle(tr("Rename Folder"));
        dialog->setLabelText(tr("Folder name"));
        dialog->setTextValue(folder.name);
        const QString folderID = folder.id;
        connect(dialog, &QInputDialog::textValueSelected, this, [this, folderID](const QString& text) {
            const QString name = text.trimmed();
            if (name.isEmpty())
                return;
            runListChange([this, folderID, name](CancelToken token, BackendConnection connection) -> QCoro::Task<> {
                QCoro::Task<ConversationServiceResult<ConversationFolder>> renaming =
                    m_conversationService.renameFolder(token, connection, folderID, name);
                const ConversationServiceResult<ConversationFolder> renamed = co_await token.task(std::move(renaming));
                if (!renamed.ok())
                    m_conversationActionError = renamed.error.message;
            });
        });
        dialog->open();
    };
    actions.onDeleteFolder = [this](const ConversationFolder& folder) {
        auto* box = new QMessageBox(QMessageBox::Warning, tr("Delete Folder?"),
                                    tr("The conversations in “%1” move out of the folder.").arg(folder.name),
                                    QMessageBox::Cancel, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::WindowModal);
        box->setTextFormat(Qt::PlainText);
        QAbstractButton* remove = box->addButton(tr("Delete"), QMessageBox::DestructiveRole);
        const QString folderID = folder.id;
        connect(box, &QMessageBox::buttonClicked, this, [this, remove, folderID](QAbstractButton* clicked) {
            if (clicked != remove)
                return;
            runListChange([this, folderID](CancelToken token, BackendConnection connection) -> QCoro::Task<> {
                QCoro::Task<ConversationServiceFailure> deleting =
                    m_conversationService.deleteFolder(token, connection, folderID);
                const ConversationServiceFailure failure = co_await token.task(std::move(deleting));
                if (failure)
                    m_conversationActionError = failure->message;
            });
        });
        box->open();
    };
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
    actions.onRenameSubmit = [this](const QString& threadID) {
        const QString title = m_sidebarState->renameText().trimmed();
        m_sidebarState->setEditingConversationID(std::nullopt);
        if (title.isEmpty())
            return;
        runListChange([this, threadID, title](CancelToken token, BackendConnection connection) -> QCoro::Task<> {
            QCoro::Task<bool> renaming = m_conversationService.renameConversation(token, connection, threadID, title);
            // A refused rename keeps the old title (the reload brings it back).
            if (!co_await token.task(std::move(renaming))) {
                m_conversationActionError = tr("Could not rename the conversation.");
                qCWarning(lcContentView) << "Rename refused for" << Log::privateValue(threadID);
            }
        });
    };
    const auto organize = [this](QString threadID, std::optional<QString> folderID, std::optional<bool> pinned,
                                 std::optional<bool> archived) {
        runListChange([this, threadID, folderID, pinned, archived](CancelToken token,
                                                                   BackendConnection connection) -> QCoro::Task<> {
            QCoro::Task<ConversationServiceFailure> organizing =
                m_conversationService.organizeConversation(token, connection, threadID, folderID, pinned, archived);
            const ConversationServiceFailure failure = co_await token.task(std::move(organizing));
            if (failure)
                m_conversationActionError = failure->message;
        });
    };
    actions.onPinToggle = [organize](const Conversation& conversation) {
        organize(conversation.threadID, std::nullopt, !conversation.pinned.value_or(false), std::nullopt);
    };
    actions.onArchiveToggle = [organize](const Conversation& conversation) {
        organize(conversation.threadID, std::nullopt, std::nullopt, !conversation.archived.value_or(false));
    };
    actions.onMoveToFolder = [organize](const QString& threadID, const QString& folderID) {
        organize(threadID, folderID, std::nullopt, std::nullopt);
    };
    const auto exportThen = [this](QString threadID, std::function<void(ConversationMarkdownExport)> then) {
        runListChange([threadID, then](CancelToken token, BackendConnection connection) -> QCoro::Task<> {
            QCoro::Task<std::optional<ConversationMarkdownExport>> exporting =
                ConversationService::exportMarkdown(token, connection, threadID);
            const std::optional<ConversationMarkdownExport> exported = co_await token.task(std::move(exporting));
            if (exported)
                then(*exported);
        });
    };
    actions.onShare = [exportThen](const QString& threadID) {
        exportThen(threadID, [](ConversationMarkdownExport exported) {
            ConversationService::shareConversation(exported.title, exported.document);
        });
    };
    actions.onExportMarkdown = [this, exportThen](const QString& threadID) {
        exportThen(threadID, [self = QPointer<ContentView>(this)](ConversationMarkdownExport exported) {
            if (self)
                ConversationMarkdownSavePanel::open(self->window(), exported.title, exported.document);
        });
    };
    actions.onMoveToTrash = [this](const QSet<QString>& threadIDs) {
        // The rows leave at once; the reload puts back what the backend refused.
        QList<Conversation> kept;
        for (const Conversation& conversation : std::as_const(m_conversations)) {
            if (!threadIDs.contains(conversation.threadID))
                kept.append(conversation);
        }
        m_conversations = kept;
        if (m_appState)
            m_appState->conversations = kept;
        emit conversationsChanged();
        pushSidebarContent();
        const QStringList ids(threadIDs.begin(), threadIDs.end());
        runListChange([this, ids](CancelToken token, BackendConnection connection) -> QCoro::Task<> {
            int refused = 0;
            for (const QString& id : ids) {
                QCoro::Task<bool> trashing = m_conversationService.moveToTrash(token, connection, id);
                if (!co_await token.task(std::move(trashing)))
                    ++refused;
            }
            if (refused > 0)
                m_conversationActionError = tr("Could not move %n conversation(s) to the trash.", nullptr, refused);
        });
    };
    actions.onRestoreFromTrash = [this](const QString& threadID) {
        runListChange([this, threadID](CancelToken token, BackendConnection connection) -> QCoro::Task<> {
            QCoro::Task<bool> restoring = m_conversationService.restoreConversation(token, connection, threadID);
            if (!co_await token.task(std::move(restoring)))
                m_conversationActionError = tr("Could not restore the conversation.");
        });
    };
    actions.onEraseFromTrash = [this](const QString& threadID) {
        runListChange([this, threadID](CancelToken token, BackendConnection connection) -> QCoro::Task<> {
            QCoro::Task<bool> erasing = m_conversationService.deleteConversation(token, connection, threadID);
            if (!co_await token.task(std::move(erasing)))
                m_conversationActionError = tr("Could not delete the conversation.");
        });
    };
    actions.onEmptyTrash = [this] {
        runListChange([this](CancelToken token, BackendConnection connection) -> QCoro::Task<> {
            m_emptyTrashInFlight = true;
            QCoro::Task<bool> emptying = m_conversationService.emptyTrash(token, connection);
            const bool emptied = co_await token.task(std::move(emptying));
            m_emptyTrashInFlight = false;
            if (!emptied)
                m_conversationActionError = tr("Could not empty the trash.");
        });
    };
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

QCoro::Task<> ContentView::organizeForDrop(QString threadID, std::optional<QString> folderID)
{
    try {
        const CancelToken token = m_viewToken;
        const std::optional<BackendConnection> connection = connectionNow(m_endpoint.data());
        if (!connection)
            co_return;
        const std::optional<QString> filing = folderID ? folderID : std::optional<QString>(QString()); // "" unfiles
        QCoro::Task<ConversationServiceFailure> organizing = m_conversationService.organizeConversation(
            token, *connection, threadID, filing, std::nullopt, std::nullopt);
        const ConversationServiceFailure failure = co_await token.task(std::move(organizing));
        if (failure)
            m_conversationActionError = failure->message;
        QCoro::Task<> reloading = runTrackedListLoad(token);
        co_await token.task(std::move(reloading));
    } catch (const TaskCancelled&) {
    }
}

QCoro::Task<> ContentView::persistFolderOrder()
{
    try {
        const CancelToken token = m_viewToken;
        const std::optional<BackendConnection> connection = connectionNow(m_endpoint.data());
        if (!connection)
            co_return;
        QCoro::Task<ConversationServiceFailure> storing =
            m_conversationService.reorderFolders(token, *connection, m_folderLayout.folderDisplayOrder);
        const ConversationServiceFailure failure = co_await token.task(std::move(storing));
        if (failure)
            qCWarning(lcContentView).noquote() << "Failed to store the folder order:" << Log::privateValue(failure->message);
    } catch (const TaskCancelled&) {
    }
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
                self->m_conversations = conversations;
                if (self->m_appState)
                    self->m_appState->conversations = conversations;
                emit self->conversationsChanged();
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
                if (self)
                    self->m_conversationActionError = message;
            },
        .organizeConversation =
            [self](QString threadID, std::optional<QString> folderID) {
                if (!self)
                    return contentViewNoSidebarWork();
                return self->organizeForDrop(threadID, folderID);
            },
        .sanitizeSidebarSelection =
            [self](QString) {
                if (self)
                    self->sanitizeSidebarSelection();
            },
        .persistFolderOrder =
            [self] {
                if (!self)
                    return contentViewNoSidebarWork();
                return self->persistFolderOrder();
            },
        .persistConversationOrder =
            [self] {
                if (!self)
                    return;
                QStringList ids;
                for (const Conversation& conversation : std::as_const(self->m_conversations))
                    ids.append(conversation.threadID);
                self->runListChange([ids](CancelToken token, BackendConnection connection) -> QCoro::Task<> {
                    QCoro::Task<bool> storing = contentViewDropService().reorderConversations(token, connection, ids);
                    co_await token.task(std::move(storing));
                });
            },
    };
    return environment;
}

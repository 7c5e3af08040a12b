// The workspaces' main views and the right panes beside them: the knowledge library, the
// vault's editor, and the chat, related and activity panes of the knowledge, Results and vault
// workspaces.
#include "window/MainWorkspaces.h"

#include "activity/ActivityViewModel.h"
#include "activity/CaptureProject.h"
#include "activity/ProactiveInboxItem.h"
#include "app/AppState.h"
#include "app/BackendEndpointCalls.h"
#include "chat/approvals/ShellConfirmPoller.h"
#include "chat/engine/ChatViewModel.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "knowledge/KnowledgeLibraryInspector.h"
#include "knowledge/KnowledgeLibraryView.h"
#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/WorkspaceChatPanes.h"
#include "knowledge/WorkspaceRightPanes.h"
#include "results/ResultsChatPane.h"
#include "results/ResultsSession.h"
#include "results/ResultsWireRecords.h"
#include "vault/VaultChatPane.h"
#include "vault/VaultWorkspaceSession.h"
#include "window/ConversationSidebar.h"
#include "window/ResultsRouter.h"
#include "window/ResultsWorkspaceView.h"
#include "window/VaultWorkspaceBridge.h"
#include "window/VoiceWorkspace.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {

QString mainWorkspacePlaceholderTitle(MainWorkspaceMode mode)
{
    switch (mode) {
    case MainWorkspaceMode::Vault:
        return QObject::tr("Vault");
    case MainWorkspaceMode::Knowledge:
        return QObject::tr("Knowledge");
    case MainWorkspaceMode::Voice:
        return QObject::tr("Voice");
    case MainWorkspaceMode::Results:
        return QObject::tr("Results");
    case MainWorkspaceMode::Chat:
        break;
    }
    return QObject::tr("Chat");
}

// The title of a vault note the activity model lists, else empty.
QString mainWorkspaceVaultNoteTitle(const ActivityViewModel* activity, const std::optional<QString>& noteID)
{
    if (!activity || !noteID)
        return {};
    for (const QList<ProactiveInboxItem>* list : {&activity->projectWorkspaceItems(), &activity->inboxItems()}) {
        for (const ProactiveInboxItem& item : *list) {
            if (item.id == *noteID)
                return item.content;
        }
    }
    return {};
}

QString mainWorkspaceVaultProjectName(const ActivityViewModel* activity, const QString& projectID)
{
    if (!activity || projectID.isEmpty())
        return {};
    for (const CaptureProject& project : activity->captureProjects()) {
        if (project.id == projectID)
            return project.name;
    }
    return {};
}

} // namespace

QWidget* MainWorkspaces::workspaceView(MainWorkspaceMode mode)
{
    if (mode == MainWorkspaceMode::Vault)
        return m_context.vault()->editorBody();
    if (mode == MainWorkspaceMode::Voice)
        return m_voice->workspaceView();
    if (mode == MainWorkspaceMode::Knowledge) {
        const QString name = QStringLiteral("knowledgeLibraryWorkspaceView");
        if (auto* existing = m_context.host->findChild<QWidget*>(name))
            return existing;
        auto* view = new KnowledgeLibraryView(m_knowledgeLibrary, KnowledgeLibraryLayout::workspaceMain,
                                              m_knowledgeWorkspaceSession);
        view->setObjectName(name);
        view->setMinimumWidth(320);
        // The explorers' "Ask Kavo" asks in the chat.
        view->setCommands(m_context.appState ? m_context.appState->commands() : nullptr);
        view->setOnSelectWorkspaceMode([this](MainWorkspaceMode target) { setMode(target); });
        // The reader follows the documents a pending approval would change.
        ShellConfirmPoller* poller = m_context.shellPoller;
        view->setPendingDocumentChanges(poller->pendingDocumentChanges());
        if (poller) {
            QPointer<KnowledgeLibraryView> guarded(view);
            connect(poller, &ShellConfirmPoller::pendingShellConfirmChanged, view, [poller, guarded] {
                if (guarded)
                    guarded->setPendingDocumentChanges(poller->pendingDocumentChanges());
            });
        }
        return view;
    }
    if (mode == MainWorkspaceMode::Results) {
        const QString name = QStringLiteral("resultsWorkspaceView");
        if (auto* existing = m_context.host->findChild<QWidget*>(name))
            return existing;
        auto* view = new ResultsWorkspaceView(m_resultsSession, m_context.endpoint.data());
        view->setMinimumWidth(320);
        view->setOnOpenConversation([this](const ResultsProjectSummary& project, std::function<void()> completion) {
            m_context.results()->openResultsProjectConversation(project, std::move(completion));
        });
        view->placeSidebarIn(m_context.sidebar()->column());
        return view;
    }
    const QString name = QStringLiteral("workspacePlaceholder_") + MainWorkspaceModes::rawValue(mode);
    if (auto* existing = m_context.host->findChild<QWidget*>(name))
        return existing;
    auto* view = new QWidget;
    view->setObjectName(name);
    auto* stack = new QVBoxLayout(view);
    auto* title = new QLabel(mainWorkspacePlaceholderTitle(mode), view);
    title->setAlignment(Qt::AlignCenter);
    stack->addWidget(title);
    ThemeLookup::bindTheme(title, [title](const KavoTheme& theme) { setTextColor(title, theme.ink.secondary); });
    return view;
}

QWidget* MainWorkspaces::workspaceRightPane(MainWorkspaceMode mode)
{
    QPointer<MainWorkspaces> self(this);
    const WorkspacePaneBuilder activity = [self]() -> QWidget* {
        return self ? self->m_context.makeActivityPane() : nullptr;
    };
    BackendEndpoint* backend = m_context.endpoint.data();
    switch (mode) {
    case MainWorkspaceMode::Knowledge: {
        KnowledgeLibraryViewModel* library = m_knowledgeLibrary;
        ChatViewModel* chat = m_knowledgeChatViewModel;
        const WorkspacePaneBuilder inspector = [library]() -> QWidget* { return new KnowledgeLibraryInspector(library, 5); };
        const WorkspacePaneBuilder chatPane = [library, chat, backend]() -> QWidget* {
            // The pane may come before the workspace's activation links the library.
            if (library && !library->backend())
                library->setBackend(backend);
            return new KnowledgeChatPane(library, chat, backend);
        };
        return new KnowledgeRightPaneHost(knowledgeRightPaneSelection(), true, inspector, activity, chatPane);
    }
    case MainWorkspaceMode::Results: {
        ResultsSession* session = m_resultsSession;
        ChatViewModel* chat = m_resultsChatViewModel;
        const WorkspacePaneBuilder chatPane = [session, chat, backend]() -> QWidget* {
            return new ResultsChatPane(session, chat, backend);
        };
        return new ResultsRightPaneHost(resultsRightPaneSelection(), activity, chatPane);
    }
    default:
        break;
    }
    VaultWorkspaceSession* session = m_vaultWorkspaceSession;
    ChatViewModel* chat = m_vaultChatViewModel;
    ActivityViewModel* activityModel = m_context.activity;
    const WorkspacePaneBuilder chatPane = [session, chat, backend, activityModel]() -> QWidget* {
        auto* pane = new VaultChatPane(session, chat, backend);
        QPointer<VaultChatPane> guarded(pane);
        auto updateNames = [guarded, session, activityModel] {
            if (!guarded || !session)
                return;
            guarded->setNames(mainWorkspaceVaultNoteTitle(activityModel, session->selectedNoteID()),
                              mainWorkspaceVaultProjectName(activityModel, session->selectedProjectID()));
        };
        updateNames();
        QObject::connect(session, &VaultWorkspaceSession::selectedNoteIDChanged, pane, updateNames);
        QObject::connect(session, &VaultWorkspaceSession::selectedProjectIDChanged, pane, updateNames);
        if (activityModel) {
            QObject::connect(activityModel, &ActivityViewModel::projectWorkspaceItemsChanged, pane, updateNames);
            QObject::connect(activityModel, &ActivityViewModel::inboxItemsChanged, pane, updateNames);
            QObject::connect(activityModel, &ActivityViewModel::captureProjectsChanged, pane, updateNames);
        }
        return pane;
    };
    return new VaultRightPaneHost(vaultRightPaneSelection(), activity, chatPane);
}

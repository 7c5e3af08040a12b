// The window's parts, built with what each needs of the window, and the forwards of those
// callers that address the window itself.
#include "window/ContentView.h"

#include "window/ConversationSidebar.h"

#include "activity/ActivityViewModel.h"
#include "activity/TerminalState.h"
#include "app/BootProgressModel.h"
#include "app/PythonBackend.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatView.h"
#include "memory/MemoryInspectorViewModel.h"
#include "vault/VaultWorkspaceSession.h"
#include "window/ConversationTabCommands.h"
#include "window/EncryptionNotice.h"
#include "window/InboxActions.h"
#include "window/KanbanHighlightSync.h"
#include "window/InlineStatusLine.h"
#include "window/MainToolbarBinding.h"
#include "window/MainWindowFrame.h"
#include "window/MainWorkspaces.h"
#include "window/MainChatInfluence.h"
#include "window/PostReadyStartup.h"
#include "window/ReadyBootstrap.h"
#include "window/ResultsRouter.h"
#include "window/ShortModelName.h"
#include "window/SidebarEventStream.h"
#include "window/StateHubPresentations.h"
#include "window/VaultWorkspaceBridge.h"
#include "window/VoiceWorkspace.h"
#include "window/WindowDialogs.h"
#include "window/WindowLifecycle.h"
#include "window/WindowServices.h"

#include <QJsonObject>
#include <QPointer>

void ContentView::buildWindowParts()
{
    m_services = new WindowServices({m_endpoint, m_appState, m_chatViewModel, this}, this);
    PostReadyStartup::Context startup;
    startup.endpoint = m_endpoint;
    startup.appState = m_appState;
    startup.bootProgress = m_bootProgress;
    startup.chat = m_chatViewModel;
    startup.owner = this;
    startup.loadConversations = [this](CancelToken token) { return m_listLoader->reload(token); };
    startup.showOnboarding = [this] { m_dialogs->setShowOnboarding(true); };
    startup.modelLabel = &toolbarModelLabel;
    m_startup = new PostReadyStartup(std::move(startup), this);
    InboxActions::Context inbox;
    inbox.endpoint = m_endpoint;
    inbox.appState = m_appState;
    inbox.activity = m_activity;
    inbox.vaultSession = m_workspaces->vaultWorkspaceSession();
    inbox.operations = &m_workspaces->captureOperations();
    inbox.showStatus = [this](const QString& message, TrustSeverity severity) { m_frame->statusLine()->show(message, severity); };
    inbox.topControls = [this] { return m_frame->toolbar() ? m_frame->toolbar()->currentTopControls() : nullptr; };
    inbox.selectConversation = [this](const Conversation& conversation) {
        m_selection->select(conversation);
    };
    inbox.reloadVault = [this](const QString& projectID) { m_vault->reload(projectID); };
    m_inbox = new InboxActions(std::move(inbox), this);
    VaultWorkspaceBridge::Context vault;
    vault.endpoint = m_endpoint;
    vault.appState = m_appState;
    vault.activity = m_activity;
    vault.session = m_workspaces->vaultWorkspaceSession();
    vault.operations = &m_workspaces->captureOperations();
    vault.inbox = m_inbox;
    vault.host = this;
    vault.sidebar = [this] { return m_sidebar ? m_sidebar->column() : nullptr; };
    vault.showFailure = [this](const QString& message) { m_frame->statusLine()->show(message, TrustSeverity::warn); };
    vault.showChatPane = [this] { m_workspaces->showVaultChatPane(); };
    vault.isVaultInFront = [this] { return m_workspaces->mode() == MainWorkspaceMode::Vault; };
    vault.bringVaultToFront = [this] { m_workspaces->setMode(MainWorkspaceMode::Vault); };
    vault.backendIsReady = [this] { return m_backend && m_backend->state().isReady(); };
    m_vault = new VaultWorkspaceBridge(std::move(vault), this);
    ResultsRouter::Context results;
    results.backend = m_backend;
    results.endpoint = m_endpoint;
    results.appState = m_appState;
    results.session = m_workspaces->resultsSession();
    results.displayWindow = m_workspaces->displayWindowController();
    results.chat = m_chatViewModel;
    results.chatView = m_chatView;
    results.shellPoller = m_shellPoller;
    results.currentTabThreadID = [this] { return currentTabThreadID(); };
    results.selectedConversation = [this] { return m_selection->selectedConversation(); };
    results.conversations = [this] { return m_list->conversations(); };
    results.workspaceMode = [this] { return m_workspaces->mode(); };
    results.setWorkspaceMode = [this](MainWorkspaceMode mode) { m_workspaces->setMode(mode); };
    results.onboardingShown = [this] { return m_dialogs->showOnboarding(); };
    results.backendIsReady = [this] { return m_backend && m_backend->state().isReady(); };
    results.restoreVaultInjectedNotes = [this] { m_workspaces->restoreVaultInjectedNotes(); };
    results.openConversation = [this](const QString& threadID, std::function<void()> onFailure,
                                      std::function<void()> onOpened) {
        m_navigator->startOpenConversation(threadID, std::nullopt, std::move(onFailure), std::move(onOpened));
    };
    m_results = new ResultsRouter(std::move(results), this);
    m_sidebarStream = new SidebarEventStream(m_endpoint, [this] { return m_trash->trashInFlight() || m_trash->emptyTrashInFlight(); }, this);
    connect(m_sidebarStream, &SidebarEventStream::eventReceived, this, [this](const QString& type, const QJsonObject& event) {
        if (type == QLatin1String("display_window"))
            m_results->handleSidebarDisplayWindow(event);
        else if (type == QLatin1String("results_project_renamed"))
            m_results->handleSidebarProjectRenamed(event);
    });
    connect(m_sidebarStream, &SidebarEventStream::reloadRequested, this, [this] { m_listLoader->restart(); });
    StateHubPresentations::Context presented;
    presented.appState = m_appState;
    presented.endpoint = m_endpoint;
    presented.activity = m_activity;
    presented.host = this;
    presented.currentTabThreadID = [this] { return currentTabThreadID(); };
    presented.presentDialog = [this](QWidget* dialog) { m_dialogs->present(dialog); };
    presented.returnFocus = [this] {
        if (m_chatView->isVisible())
            m_chatView->focusComposer();
    };
    m_presentations = new StateHubPresentations(std::move(presented), this);
    m_encryptionNotice = new EncryptionNotice(this, this);
    m_influence = new MainChatInfluence(
        {m_chatViewModel, m_chatView, m_workspaces->memoryInspectorViewModel(), [this] { return currentTabThreadID(); }}, this);
}

void ContentView::buildLifecycleParts()
{
    WindowDialogs::Context dialogs;
    dialogs.host = this;
    dialogs.backend = m_backend;
    dialogs.endpoint = m_endpoint;
    dialogs.appState = m_appState;
    dialogs.shellPoller = m_shellPoller;
    dialogs.statusLine = m_frame->statusLine();
    dialogs.conversations = [this] { return m_list->conversations(); };
    dialogs.selectConversation = [this](const Conversation& conversation) { m_selection->select(conversation); };
    dialogs.openSearchResult = [this](const QString& threadID, int messageIndex, const std::optional<QString>& parent) {
        m_navigator->openSearchResult(threadID, messageIndex, parent);
    };
    dialogs.palette.newConversation = [this] { startCreateConversation(); };
    dialogs.palette.duplicateTab = [this] { m_tabCommands->duplicateCurrentTab(); };
    dialogs.palette.searchAll = [this] { m_dialogs->presentSearchAll(); };
    // The frame goes first when the view does: hooks that may fire later find it gone.
    const QPointer<MainWindowFrame> frame(m_frame);
    dialogs.palette.togglePane = [frame](RightPane pane) {
        if (frame)
            frame->togglePane(pane);
    };
    dialogs.palette.openKnowledge = [this] { m_workspaces->handleKnowledgeOpenRequest(std::nullopt); };
    dialogs.palette.setWorkspaceMode = [this](MainWorkspaceMode mode) { m_workspaces->setMode(mode); };
    dialogs.palette.copySupportSnippet = [this] { m_lifecycle->copySupportSnippet(); };
    dialogs.palette.showShortcuts = [this] { m_dialogs->presentShortcutCheatSheet(); };
    dialogs.refreshMenuCommandState = [this] { refreshMenuCommandState(); };
    dialogs.updateModalPresented = [this] { m_lifecycle->updateModalPresented(); };
    dialogs.scheduleModalPresentedUpdate = [this] { m_lifecycle->scheduleModalPresentedUpdate(); };
    m_dialogs = new WindowDialogs(std::move(dialogs), this);

    ReadyBootstrap::Context bootstrap;
    bootstrap.backend = m_backend;
    bootstrap.endpoint = m_endpoint;
    bootstrap.appState = m_appState;
    bootstrap.bgAgent = m_bgAgent;
    bootstrap.bootProgress = m_bootProgress;
    bootstrap.host = this;
    bootstrap.chat = m_chatViewModel;
    bootstrap.shellPoller = m_shellPoller;
    bootstrap.activity = m_activity;
    bootstrap.sidebarStream = m_sidebarStream;
    bootstrap.services = m_services;
    bootstrap.results = m_results;
    bootstrap.vault = m_vault;
    bootstrap.resultsSession = m_workspaces->resultsSession();
    bootstrap.startup = m_startup;
    bootstrap.encryptionNotice = m_encryptionNotice;
    bootstrap.memoryInspector = m_workspaces->memoryInspectorViewModel();
    bootstrap.currentTabThreadID = [this] { return currentTabThreadID(); };
    bootstrap.installKanbanHooks = [this] { m_lifecycle->kanbanHighlight()->installHooks(); };
    bootstrap.workspaceMode = [this] { return m_workspaces->mode(); };
    bootstrap.startKnowledgeLoader = [this] { m_workspaces->startKnowledgeLoader(); };
    bootstrap.syncTerminalStream = [this] { m_lifecycle->syncTerminalStream(); };
    bootstrap.stopTerminalStream = [this] { m_lifecycle->terminalState()->stop(); };
    bootstrap.refreshVoiceSessionStatus = [this] { m_workspaces->voiceWorkspace()->refreshSessionStatus(); };
    m_bootstrap = new ReadyBootstrap(std::move(bootstrap), this);

    WindowLifecycle::Context lifecycle;
    lifecycle.host = this;
    lifecycle.backend = m_backend;
    lifecycle.endpoint = m_endpoint;
    lifecycle.appState = m_appState;
    lifecycle.bgAgent = m_bgAgent;
    lifecycle.shellPoller = m_shellPoller;
    lifecycle.chat = m_chatViewModel;
    lifecycle.chatView = m_chatView;
    lifecycle.activity = m_activity;
    lifecycle.bgThreadListener = m_bgThreadListener;
    lifecycle.tabs = m_tabs;
    lifecycle.selection = m_selection;
    lifecycle.listLoader = m_listLoader;
    lifecycle.sidebarStream = m_sidebarStream;
    lifecycle.services = m_services;
    lifecycle.startup = m_startup;
    lifecycle.results = m_results;
    lifecycle.inbox = m_inbox;
    lifecycle.vault = m_vault;
    lifecycle.memoryInspector = m_workspaces->memoryInspectorViewModel();
    lifecycle.dialogs = m_dialogs;
    lifecycle.bootstrap = m_bootstrap;
    lifecycle.currentTabThreadID = [this] { return currentTabThreadID(); };
    lifecycle.rightPane = [frame] { return frame ? frame->rightPane() : RightPane::none; };
    lifecycle.setRightPane = [frame](RightPane pane) {
        if (frame)
            frame->setRightPane(pane);
    };
    lifecycle.installStateHubActions = [this] { installStateHubActions(); };
    lifecycle.refreshMenuCommandState = [this] { refreshMenuCommandState(); };
    lifecycle.syncWorkspaceForeground = [this] { m_workspaces->syncWorkspaceForeground(); };
    lifecycle.refreshVoiceSessionStatus = [this] { m_workspaces->voiceWorkspace()->refreshSessionStatus(); };
    lifecycle.openKnowledge = [this](const std::optional<QVariantMap>& userInfo) {
        m_workspaces->handleKnowledgeOpenRequest(userInfo);
    };
    lifecycle.refreshBackendStatus = [frame] {
        // The workspace column picks the start-up or failure view while the backend is not ready.
        if (frame)
            frame->refreshWorkspaceContent();
    };
    m_lifecycle = new WindowLifecycle(std::move(lifecycle), this);
}

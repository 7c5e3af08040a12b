#include "window/ContentView.h"

#include "mesh/MeshFileTransferCoordinator.h"

#include "activity/ActivityViewModel.h"
#include "app/AppState.h"
#include "app/BackendRequest.h"
#include "app/BootProgressModel.h"
#include "app/PythonBackend.h"
#include "app/PythonBackendEndpoint.h"
#include "chat/approvals/ShellConfirmPoller.h"
#include "chat/engine/BackgroundAgentManager.h"
#include "chat/engine/BackgroundThreadListener.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatView.h"
#include "design/KavoLayout.h"
#include "design/KavoTheme.h"
#include "design/ThemeController.h"
#include "design/WidgetPalette.h"
#include "platform/UserDefaults.h"
#include "window/ContentViewLog.h"
#include "activity/TerminalState.h"
#include "memory/MemoryInspectorViewModel.h"
#include "settings/PluginDashboardViewModel.h"
#include "window/ApprovalPromptPresenter.h"
#include "window/BackendStatusView.h"
#include "window/EncryptionNotice.h"
#include "window/InboxActions.h"
#include "window/PostReadyStartup.h"
#include "window/ResultsRouter.h"
#include "window/SidebarEventStream.h"
#include "window/StateHubPresentations.h"
#include "window/VaultWorkspaceBridge.h"
#include "window/WindowServices.h"
#include "voice/ChatDuplexSession.h"
#include "voice/VoiceChatBinding.h"
#include "window/InlineApprovalCard.h"
#include "window/sidebar/SidebarColumnView.h"
#include "window/sidebar/SidebarListState.h"
#include "window/sidebar/SidebarModeRail.h"


KAVO_LOGGING_CATEGORY(lcContentView, "ContentView")

ContentView::ContentView(PythonBackend* backend, AppState* appState, BackgroundAgentManager* bgAgent,
                         BootProgressModel* bootProgress, QWidget* parent)
    : QWidget(parent)
    , m_backend(backend)
    , m_appState(appState)
    , m_bgAgent(bgAgent)
    , m_bootProgress(bootProgress)
    , m_endpoint(PythonBackendEndpoint::of(backend))
{
    setObjectName("ContentView");
    m_shellPoller = new ShellConfirmPoller(this);
    m_activity = new ActivityViewModel(this);
    m_bgThreadListener = new BackgroundThreadListener(this);
    m_sidebarState = new SidebarListState(this);
    buildConversationParts();

    m_chatViewModel = new ChatViewModel(this);
    m_services = new WindowServices({m_endpoint, m_appState, m_chatViewModel, this}, this);
    PostReadyStartup::Context startup;
    startup.endpoint = m_endpoint;
    startup.appState = m_appState;
    startup.bootProgress = m_bootProgress;
    startup.chat = m_chatViewModel;
    startup.owner = this;
    startup.loadConversations = [this](CancelToken token) { return m_listLoader->reload(token); };
    startup.showOnboarding = [this] { setShowOnboarding(true); };
    startup.modelLabel = &ContentView::toolbarModelLabel;
    m_startup = new PostReadyStartup(std::move(startup), this);
    connect(m_startup, &PostReadyStartup::finished, this, &ContentView::postReadyStartupFinished);
    connect(m_startup, &PostReadyStartup::activeModelDisplayNameChanged, this, &ContentView::refreshWindowTitle);
    m_chatView = new ChatView(m_endpoint, QString(), m_chatViewModel, m_appState, this);
    m_chatView->onConversationsChanged = [this] { restartConversationListLoad(); };
    VoiceChatBinding::install(m_chatView, m_endpoint.data());
    m_chatView->onMeshFileTransferRequest = [this] { m_services->meshFileTransferCoordinator()->setShowSendSheet(true); };
    buildWorkspaceModels();
    InboxActions::Context inbox;
    inbox.endpoint = m_endpoint;
    inbox.appState = m_appState;
    inbox.activity = m_activity;
    inbox.vaultSession = m_vaultWorkspaceSession;
    inbox.operations = &m_captureOperations;
    inbox.showStatus = [this](const QString& message, TrustSeverity severity) { showInlineStatus(message, severity); };
    inbox.topControls = [this] { return currentTopControls(); };
    inbox.selectConversation = [this](const Conversation& conversation) {
        setSelectedConversation(conversation);
        setSelectedConversationIDs({conversation.threadID});
    };
    inbox.reloadVault = [this](const QString& projectID) { m_vault->reload(projectID); };
    m_inbox = new InboxActions(std::move(inbox), this);
    connect(m_inbox, &InboxActions::showInboxPopoverChanged, this, &ContentView::syncInboxPopover);
    VaultWorkspaceBridge::Context vault;
    vault.endpoint = m_endpoint;
    vault.appState = m_appState;
    vault.activity = m_activity;
    vault.session = m_vaultWorkspaceSession;
    vault.operations = &m_captureOperations;
    vault.inbox = m_inbox;
    vault.host = this;
    vault.sidebar = [this] { return m_sidebarColumn; };
    vault.showFailure = [this](const QString& message) { showInlineStatus(message, TrustSeverity::warn); };
    vault.showChatPane = [this] { showVaultChatPane(); };
    vault.isVaultInFront = [this] { return workspaceMode() == MainWorkspaceMode::Vault; };
    vault.bringVaultToFront = [this] { setWorkspaceMode(MainWorkspaceMode::Vault); };
    vault.backendIsReady = [this] { return backendIsReady(); };
    m_vault = new VaultWorkspaceBridge(std::move(vault), this);
    ResultsRouter::Context results;
    results.backend = m_backend;
    results.endpoint = m_endpoint;
    results.appState = m_appState;
    results.session = m_resultsSession;
    results.displayWindow = m_displayWindowController;
    results.chat = m_chatViewModel;
    results.chatView = m_chatView;
    results.shellPoller = m_shellPoller;
    results.currentTabThreadID = [this] { return currentTabThreadID(); };
    results.selectedConversation = [this] { return selectedConversation(); };
    results.conversations = [this] { return conversations(); };
    results.workspaceMode = [this] { return workspaceMode(); };
    results.setWorkspaceMode = [this](MainWorkspaceMode mode) { setWorkspaceMode(mode); };
    results.onboardingShown = [this] { return m_showOnboarding; };
    results.backendIsReady = [this] { return backendIsReady(); };
    results.restoreVaultInjectedNotes = [this] { restoreVaultInjectedNotes(); };
    results.openConversation = [this](const QString& threadID, std::function<void()> onFailure,
                                      std::function<void()> onOpened) {
        startOpenConversation(threadID, std::nullopt, std::move(onFailure), std::move(onOpened));
    };
    m_results = new ResultsRouter(std::move(results), this);
    m_sidebarStream = new SidebarEventStream(m_endpoint, [this] { return trashInFlight() || emptyTrashInFlight(); }, this);
    connect(m_sidebarStream, &SidebarEventStream::eventReceived, this, [this](const QString& type, const QJsonObject& event) {
        if (type == QLatin1String("display_window"))
            m_results->handleSidebarDisplayWindow(event);
        else if (type == QLatin1String("results_project_renamed"))
            m_results->handleSidebarProjectRenamed(event);
    });
    connect(m_sidebarStream, &SidebarEventStream::reloadRequested, this, [this] { m_listLoader->restart(); });
    buildNameSheets();
    buildSidebar();
    buildVoiceWorkspace();
    applyWorkspaceModeToViews();

    // Until the backend is ready the workspace shows the start-up or failure view.
    m_backendStatusView = new BackendStatusView(
        [this] {
            if (m_backend)
                m_backend->start();
        },
        [this] { copySupportSnippet(); }, this);
    m_backendStatusView->hide(); // the workspace column shows it while the backend is not ready
    installLifecycleObservers();
    buildWindowLayout();
    StateHubPresentations::Context presented;
    presented.appState = m_appState;
    presented.endpoint = m_endpoint;
    presented.activity = m_activity;
    presented.host = this;
    presented.currentTabThreadID = [this] { return currentTabThreadID(); };
    presented.presentDialog = [this](QWidget* dialog) { presentDialog(dialog); };
    m_presentations = new StateHubPresentations(std::move(presented), this);
    m_presentations->install();
    m_encryptionNotice = new EncryptionNotice(this, this);

    // The columns stand on the window's canvas.
    setAutoFillBackground(true);
    ThemeController::bindTheme(this, [this](const KavoTheme& theme) {
        setPaletteColor(this, QPalette::Window, theme.surface.canvas);
    });

    // The window's layout follows the stored choice; the views below read it from the window.
    auto* layoutBinding = new KavoLayoutBinding(UserDefaults::standard(), KavoLayout::Classic, this);
    KavoLayoutEnvironment::setLayout(this, layoutBinding->layout());
    connect(layoutBinding, &KavoLayoutBinding::layoutChanged, this,
            [this](KavoLayout layout) {
                KavoLayoutEnvironment::setLayout(this, layout);
                m_approvalPrompts->sync();
            });
    m_approvalPrompts->sync();

    connect(m_sidebarState, &SidebarListState::selectedConversationIDsChanged, this,
            [this] { m_selection->reconcile(m_sidebarState->selectedConversationIDs()); });
    connect(m_shellPoller, &ShellConfirmPoller::pendingShellConfirmChanged, this, &ContentView::refreshMenuCommandState);
    connect(m_shellPoller, &ShellConfirmPoller::stateChanged, this, &ContentView::refreshMenuCommandState);
    connect(this, &ContentView::tabsChanged, this, &ContentView::refreshMenuCommandState);
    installStateHubActions();
    syncWorkspaceForeground();
    installActionHandlers();
    refreshMenuCommandState();

    if (m_bootProgress)
        connect(m_bootProgress, &BootProgressModel::finished, m_startup, &PostReadyStartup::handleBootFinished);
    connect(m_backend, &PythonBackend::stateChanged, this, &ContentView::backendStateChanged);
    backendStateChanged();
}

ContentView::~ContentView()
{
    m_viewToken.cancel();
    disconnect(m_inbox, nullptr, this, nullptr);
    // The voice session goes with the children, after this view's own state.
    disconnect(m_cascadeVoiceSession, nullptr, this, nullptr);
    // Stopping empties the model's lists; a view half torn down must not follow them.
    disconnect(m_activity, nullptr, this, nullptr);
    m_activity->stop();
}

QSet<QString> ContentView::expandedFolderIDs() const
{
    return m_sidebarState->expandedFolderIDs();
}

void ContentView::refreshMenuCommandState()
{
    if (!m_appState)
        return;
    MenuCommandInputs inputs;
    inputs.openTabCount = int(m_tabs->threadIDs().size());
    inputs.selectedTabIndex = m_tabs->selectedIndex();
    inputs.hasCurrentTabThread = !currentTabThreadID().isEmpty();
    inputs.hasRecentlyClosedBranches = !m_branches->recentlyClosedBranches().isEmpty();
    inputs.showOnboarding = m_showOnboarding;
    inputs.showSearchAll = m_showSearchAll;
    inputs.showCommandPalette = m_showCommandPalette;
    inputs.approvalPromptPending = m_shellPoller->hasPendingPrompt();
    inputs.pendingType = m_shellPoller->pendingType();
    if (const auto pending = m_shellPoller->pendingShellConfirm())
        inputs.pendingShellKind = pending->kind;
    inputs.overlayPresented =
        m_appState->dashboardPresented() || m_appState->kanbanPresented() || m_appState->missionControlPresented();
    const MenuCommandFlags flags = menuCommandFlags(inputs);
    m_appState->setCanCycleConversationTabs(flags.canCycleConversationTabs);
    m_appState->setHasPendingShellConfirmation(flags.hasPendingShellConfirmation);
    m_appState->setCanReopenClosedTab(flags.canReopenClosedTab);
    m_appState->setCanDuplicateTab(flags.canDuplicateTab);
}

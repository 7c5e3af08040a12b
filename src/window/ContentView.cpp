#include "window/ContentView.h"

#include "app/BackendEndpointCalls.h"
#include "design/KavoLayoutBinding.h"
#include "design/ThemeLookup.h"
#include "mesh/MeshFileTransferCoordinator.h"

#include "activity/ActivityViewModel.h"
#include "app/AppState.h"
#include "app/BackendRequest.h"
#include "app/BootProgressModel.h"
#include "app/KavoNotifications.h"
#include "platform/Notifications.h"
#include "app/PythonBackend.h"
#include "chat/approvals/ShellConfirmPoller.h"
#include "chat/composer/ChatComposerController.h"
#include "chat/composer/ComposerDraftStore.h"
#include "chat/engine/BackgroundAgentManager.h"
#include "chat/engine/BackgroundThreadListener.h"
#include "chat/engine/ChatHistory.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatView.h"
#include "design/KavoLayout.h"
#include "design/KavoTheme.h"
#include "design/WidgetPalette.h"
#include "platform/UserDefaults.h"
#include "window/ContentViewLog.h"
#include "activity/TerminalState.h"
#include "memory/MemoryInspectorViewModel.h"
#include "settings/PluginDashboardViewModel.h"
#include "window/ApprovalPromptPresenter.h"
#include "window/InboxActions.h"
#include "window/MainWindowFrame.h"
#include "window/InlineStatusLine.h"
#include "window/MainWorkspaces.h"
#include "window/MainChatInfluence.h"
#include "window/PostReadyStartup.h"
#include "window/ReadyBootstrap.h"
#include "window/StateHubPresentations.h"
#include "window/VoiceWorkspace.h"
#include "window/WindowDialogs.h"
#include "window/WindowLifecycle.h"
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
    , m_endpoint(endpointOf(backend))
{
    setObjectName("ContentView");
    m_frame = new MainWindowFrame(this);
    m_shellPoller = new ShellConfirmPoller(this);
    m_activity = new ActivityViewModel(this);
    m_bgThreadListener = new BackgroundThreadListener(this);
    m_sidebarState = new SidebarListState(this);
    buildConversationParts();

    m_chatViewModel = new ChatViewModel(this);
    m_chatView = new ChatView(m_endpoint, QString(), m_chatViewModel, m_appState, this);
    m_chatView->onConversationsChanged = [this] { m_listLoader->restart(); };
    // The main chat's unsent text outlives a quit.
    m_chatView->composer()->keepUnsentText(ComposerDraftStore::mainComposerKey);
    // The store was replaced: the conversation shown is read again, and unsent text is kept.
    Notifications::addObserver(KavoNotification::backendDataReplaced, this, [this](const Notification&) {
        adoptDraftsOfReplacedConversations();
        m_chatViewModel->history()->startMessagesReload();
    });
    VoiceChatBinding::install(m_chatView, m_endpoint.data());
    m_chatView->onMeshFileTransferRequest = [this] { m_services->meshFileTransferCoordinator()->setShowSendSheet(true); };
    buildWorkspaces();
    buildWindowParts();
    buildSidebar();
    m_workspaces->buildVoiceWorkspace();
    m_workspaces->applyWorkspaceModeToViews();

    buildLifecycleParts();
    buildWindowLayout();
    m_presentations->install();

    // The columns stand on the window's canvas.
    setAutoFillBackground(true);
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) {
        setPaletteColor(this, QPalette::Window, theme.surface.canvas);
    });

    // The window's layout follows the stored choice; the views below read it from the window.
    auto* layoutBinding = new KavoLayoutBinding(UserDefaults::standard(), KavoLayout::Classic, this);
    KavoLayoutEnvironment::setLayout(this, layoutBinding->layout());
    connect(layoutBinding, &KavoLayoutBinding::layoutChanged, this,
            [this](KavoLayout layout) {
                KavoLayoutEnvironment::setLayout(this, layout);
                m_lifecycle->approvalPrompts()->sync();
            });
    m_lifecycle->approvalPrompts()->sync();

    connect(m_sidebarState, &SidebarListState::selectedConversationIDsChanged, this,
            [this] { m_selection->reconcile(m_sidebarState->selectedConversationIDs()); });
    connect(m_shellPoller, &ShellConfirmPoller::pendingShellConfirmChanged, this, &ContentView::refreshMenuCommandState);
    connect(m_shellPoller, &ShellConfirmPoller::stateChanged, this, &ContentView::refreshMenuCommandState);
    connect(m_tabs, &ConversationTabs::tabsChanged, this, &ContentView::refreshMenuCommandState);
    installStateHubActions();
    m_workspaces->syncWorkspaceForeground();
    MainChatInfluence::migrateTurnInspectorDefaultOff();
    m_chatView->onBranchRequested = [this](int messageIndex) { m_branches->createBranchOfRootTab(messageIndex); };
    refreshMenuCommandState();

    if (m_bootProgress)
        connect(m_bootProgress, &BootProgressModel::finished, m_startup, &PostReadyStartup::handleBootFinished);
    connect(m_backend, &PythonBackend::stateChanged, m_bootstrap, &ReadyBootstrap::followBackendState);
    m_bootstrap->followBackendState();
}

ContentView::~ContentView()
{
    m_viewToken.cancel();
    disconnect(m_inbox, nullptr, this, nullptr);
    // The voice session goes with the children, after this view's own state.
    VoiceWorkspace* voice = m_workspaces->voiceWorkspace();
    disconnect(voice->session(), nullptr, voice, nullptr);
    // Stopping empties the model's lists; a view half torn down must not follow them.
    disconnect(m_activity, nullptr, this, nullptr);
    disconnect(m_activity, nullptr, m_frame, nullptr);
    disconnect(m_activity, nullptr, m_frame->toolbar(), nullptr);
    m_activity->stop();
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
    inputs.showOnboarding = m_dialogs->showOnboarding();
    inputs.showSearchAll = m_dialogs->showSearchAll();
    inputs.showCommandPalette = m_dialogs->showCommandPalette();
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

// The window's parts, built with what each needs of the window, and the forwards of those
// callers that address the window itself.
#include "window/ContentView.h"

#include "window/ConversationSidebar.h"

#include "activity/ActivityViewModel.h"
#include "app/AppState.h"
#include "app/BackendEndpoint.h"
#include "app/BootProgressModel.h"
#include "app/PythonBackend.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatView.h"
#include "memory/MemoryInspectorViewModel.h"
#include "vault/VaultWorkspaceSession.h"
#include "window/EncryptionNotice.h"
#include "window/InboxActions.h"
#include "window/InlineStatusLine.h"
#include "window/MainToolbarBinding.h"
#include "window/MainWindowFrame.h"
#include "window/MainWorkspaces.h"
#include "window/MainChatInfluence.h"
#include "window/PostReadyStartup.h"
#include "window/ResultsRouter.h"
#include "window/ShortModelName.h"
#include "window/SidebarEventStream.h"
#include "window/StateHubPresentations.h"
#include "window/VaultWorkspaceBridge.h"
#include "window/WindowServices.h"

#include <QJsonObject>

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
    startup.showOnboarding = [this] { setShowOnboarding(true); };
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
    results.onboardingShown = [this] { return m_showOnboarding; };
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
    presented.presentDialog = [this](QWidget* dialog) { presentDialog(dialog); };
    m_presentations = new StateHubPresentations(std::move(presented), this);
    m_encryptionNotice = new EncryptionNotice(this, this);
    m_influence = new MainChatInfluence(
        {m_chatViewModel, m_chatView, m_workspaces->memoryInspectorViewModel(), [this] { return currentTabThreadID(); }}, this);
}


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
#include "vault/VaultWorkspaceSession.h"
#include "window/InboxActions.h"
#include "window/PostReadyStartup.h"
#include "window/ResultsRouter.h"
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
    startup.modelLabel = &ContentView::toolbarModelLabel;
    m_startup = new PostReadyStartup(std::move(startup), this);
    connect(m_startup, &PostReadyStartup::finished, this, &ContentView::postReadyStartupFinished);
    connect(m_startup, &PostReadyStartup::activeModelDisplayNameChanged, this, &ContentView::refreshWindowTitle);
    InboxActions::Context inbox;
    inbox.endpoint = m_endpoint;
    inbox.appState = m_appState;
    inbox.activity = m_activity;
    inbox.vaultSession = m_vaultWorkspaceSession;
    inbox.operations = &m_captureOperations;
    inbox.showStatus = [this](const QString& message, TrustSeverity severity) { showInlineStatus(message, severity); };
    inbox.topControls = [this] { return currentTopControls(); };
    inbox.selectConversation = [this](const Conversation& conversation) {
        m_selection->select(conversation);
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
    vault.sidebar = [this] { return m_sidebar ? m_sidebar->column() : nullptr; };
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
    results.selectedConversation = [this] { return m_selection->selectedConversation(); };
    results.conversations = [this] { return m_list->conversations(); };
    results.workspaceMode = [this] { return workspaceMode(); };
    results.setWorkspaceMode = [this](MainWorkspaceMode mode) { setWorkspaceMode(mode); };
    results.onboardingShown = [this] { return m_showOnboarding; };
    results.backendIsReady = [this] { return backendIsReady(); };
    results.restoreVaultInjectedNotes = [this] { restoreVaultInjectedNotes(); };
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
    connect(m_sidebarStream, &SidebarEventStream::eventReceived, this, &ContentView::sidebarEventReceived);
    connect(m_results, &ResultsRouter::backgroundResultsBannerChanged, this, &ContentView::backgroundResultsBannerChanged);
}

// MARK: forwards

void ContentView::setEncryptionNoticeEnabled(bool enabled)
{
    EncryptionNotice::setEnabled(enabled);
}

bool ContentView::showEncryptionNotice() const
{
    return m_encryptionNotice->isShown();
}

const QString& ContentView::activeModelDisplayName() const
{
    return m_startup->activeModelDisplayName();
}

bool ContentView::showInboxPopover() const
{
    return m_inbox->showInboxPopover();
}

void ContentView::setShowInboxPopover(bool show)
{
    m_inbox->setShowInboxPopover(show);
}

void ContentView::discussInboxItem(const ProactiveInboxItem& item, std::function<void()> completion)
{
    m_inbox->discussInboxItem(item, std::move(completion));
}

void ContentView::approveInboxItem(const ProactiveInboxItem& item, std::function<void()> completion)
{
    m_inbox->approveInboxItem(item, std::move(completion));
}

void ContentView::removeInboxItem(const ProactiveInboxItem& item)
{
    m_inbox->removeInboxItem(item);
}

MotionAnimation ContentView::inboxRemovalAnimation(bool reduceMotion, const QString& rawMotionPref)
{
    return InboxActions::inboxRemovalAnimation(reduceMotion, rawMotionPref);
}

void ContentView::dismissInboxItem(const ProactiveInboxItem& item)
{
    m_inbox->dismissInboxItem(item);
}

void ContentView::fileInboxItem(const ProactiveInboxItem& item, const CaptureProject& project,
                                std::function<void(bool)> confirmation)
{
    m_inbox->fileInboxItem(item, project, std::move(confirmation));
}

void ContentView::createInboxProject(const QString& name, const std::optional<ProactiveInboxItem>& item)
{
    m_inbox->createInboxProject(name, item);
}

void ContentView::moveNote(const ProactiveInboxItem& item, const CaptureProject& project, const QString& folderPath)
{
    m_inbox->moveNote(item, project, folderPath);
}

void ContentView::archiveInboxItem(const ProactiveInboxItem& item, std::function<void(bool)> confirmation)
{
    m_inbox->archiveInboxItem(item, std::move(confirmation));
}

void ContentView::unarchiveInboxItem(const ProactiveInboxItem& item, std::function<void(bool)> confirmation)
{
    m_inbox->unarchiveInboxItem(item, std::move(confirmation));
}

void ContentView::deleteNote(const ProactiveInboxItem& item)
{
    m_inbox->deleteNote(item);
}

void ContentView::restoreNote(const ProactiveInboxItem& item)
{
    m_inbox->restoreNote(item);
}

QCoro::Task<> ContentView::postShortcutCapture(QString text)
{
    return m_inbox->postShortcutCapture(std::move(text));
}

QCoro::Task<> ContentView::createVaultFolder(QString projectID, QString parentPath, QString name)
{
    return m_vault->createVaultFolder(std::move(projectID), std::move(parentPath), std::move(name));
}

QCoro::Task<> ContentView::deleteVaultProject(QString projectID)
{
    return m_vault->deleteVaultProject(std::move(projectID));
}

QCoro::Task<> ContentView::reorderVaultProjects(QStringList projectIDs)
{
    return m_vault->reorderVaultProjects(std::move(projectIDs));
}

QCoro::Task<bool> ContentView::saveVaultNote(ProactiveInboxItem item, QString title, QString body, QStringList tags,
                                             std::optional<QStringList> attachmentRefs)
{
    return m_vault->saveVaultNote(std::move(item), std::move(title), std::move(body), std::move(tags),
                                  std::move(attachmentRefs));
}

void ContentView::handleVaultWorkspaceShouldReload(const QVariantMap& userInfo)
{
    m_vault->handleVaultWorkspaceShouldReload(userInfo);
}

void ContentView::bindResultsSession(const std::optional<QString>& threadID)
{
    m_results->bindResultsSession(threadID);
}

std::optional<QString> ContentView::resultsConversationTitle() const
{
    return m_results->resultsConversationTitle();
}

void ContentView::routeDisplayItem(const DisplayWindowItem& item, const QString& threadID, bool userInitiated,
                                   const std::optional<QString>& selectedThreadID)
{
    m_results->routeDisplayItem(item, threadID, userInitiated, selectedThreadID);
}

void ContentView::openResultsProjectConversation(const ResultsProjectSummary& project, std::function<void()> completion)
{
    m_results->openResultsProjectConversation(project, std::move(completion));
}

void ContentView::finishResultsProjectOpen(const QString& threadID, const QString& projectID, bool wasShowingLatest)
{
    m_results->finishResultsProjectOpen(threadID, projectID, wasShowingLatest);
}

bool ContentView::isAttentionBlocked() const
{
    return m_results->isAttentionBlocked();
}

void ContentView::handleSidebarDisplayWindow(const QJsonObject& event)
{
    m_results->handleSidebarDisplayWindow(event);
}

void ContentView::handleSidebarProjectRenamed(const QJsonObject& event)
{
    m_results->handleSidebarProjectRenamed(event);
}

void ContentView::showBackgroundResultsBanner(const DisplayWindowItem& item, const QString& threadID)
{
    m_results->showBackgroundResultsBanner(item, threadID);
}

void ContentView::dismissBackgroundResultsBanner()
{
    m_results->dismissBackgroundResultsBanner();
}

const std::optional<BackgroundResultsBannerPayload>& ContentView::backgroundResultsBanner() const
{
    return m_results->backgroundResultsBanner();
}

void ContentView::setBackgroundResultsClock(std::function<QDateTime()> clock)
{
    m_results->setBackgroundResultsClock(std::move(clock));
}

void ContentView::setBackgroundResultsDismissDelay(std::chrono::milliseconds delay)
{
    m_results->setBackgroundResultsDismissDelay(delay);
}

MissionControlOverlay* ContentView::missionControlOverlay() const
{
    return m_presentations->missionControlOverlay();
}

QWidget* ContentView::toolAdapterTrainingOverlay() const
{
    return m_presentations->toolAdapterTrainingOverlay();
}

QDialog* ContentView::memoryAtlasSheet() const
{
    return m_presentations->memoryAtlasSheet();
}

MeshFileTransferCoordinator* ContentView::meshFileTransferCoordinator() const
{
    return m_services->meshFileTransferCoordinator();
}

MeshFileTransferPresenter* ContentView::meshFileTransferPresenter() const
{
    return m_services->meshFileTransferPresenter();
}

PluginStreamBridge* ContentView::pluginStreamBridge() const
{
    return m_services->pluginStreamBridge();
}

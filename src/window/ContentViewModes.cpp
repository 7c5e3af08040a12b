#include "window/ContentView.h"

#include "window/ConversationSidebar.h"

#include "window/ConversationNameSheets.h"

#include "window/MainChatInfluence.h"
#include "window/ResultsRouter.h"

#include "activity/ActivityViewModel.h"
#include "app/AppState.h"
#include "app/BackendEndpoint.h"
#include "app/PythonBackend.h"
#include "chat/engine/ChatViewModel.h"
#include "knowledge/KnowledgeCorpusNavigatorColumn.h"
#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/KnowledgeWorkspaceSession.h"
#include "memory/MemoryInspectorViewModel.h"
#include "platform/UserDefaults.h"
#include "results/DisplayWindowController.h"
#include "results/DisplayWindowEvent.h"
#include "results/ResultsSession.h"
#include "vault/VaultWorkspaceSession.h"
#include "voice/ChatDuplexSession.h"
#include "window/ContentViewLog.h"
#include "window/VaultWorkspaceBridge.h"
#include "window/VoiceWorkspace.h"
#include "window/sidebar/SidebarColumnView.h"
#include "window/sidebar/SidebarModeRail.h"

#include <QJsonObject>
#include <QUuid>

// MARK: owned models

void ContentView::buildWorkspaceModels()
{
    m_resultsSession = new ResultsSession(this);
    m_displayWindowController = new DisplayWindowController(this);
    m_knowledgeWorkspaceSession = new KnowledgeWorkspaceSession(this);
    m_knowledgeLibrary = new KnowledgeLibraryViewModel(this);
    m_vaultWorkspaceSession = new VaultWorkspaceSession(this);
    m_memoryInspector = new MemoryInspectorViewModel(this);
    m_knowledgeChatViewModel = new ChatViewModel(this);
    m_resultsChatViewModel = new ChatViewModel(this);
    m_vaultChatViewModel = new ChatViewModel(this);
    m_captureOperations = CaptureOperations::forActivityModel(m_activity);
    ChatViewModel::setDisplayWindowItemBuilder(&displayWindowItemFromEvent);

    // Whoever writes the stored mode, the flags and views follow it.
    UserDefaults::standard().observe(QString::fromLatin1(workspaceModeKey), this, [this] {
        syncWorkspaceForeground();
        applyWorkspaceModeToViews();
        emit workspaceModeChanged();
    });
    connect(m_resultsSession, &ResultsSession::unseenChanged, this, [this] {
        if (m_sidebar)
            m_sidebar->modeRail()->setHasUnseenResults(m_resultsSession->hasUnseenResults());
    });
    // The Results session follows the selected tab and the main chat's transcript.
    connect(m_chatViewModel, &ChatViewModel::isTransitioningChanged, this, [this] {
        if (m_chatViewModel->isTransitioning())
            return;
        m_results->bindResultsSession();
        restoreVaultInjectedNotes();
    });
    connect(m_chatViewModel, &ChatViewModel::messagesChanged, this, [this] { m_results->followChatMessages(); });
    connect(m_tabs, &ConversationTabs::tabsChanged, this, [this] {
        if (m_results->followCurrentTab() && backendIsReady())
            installStateHubActions();
    });
    UserDefaults::standard().observe(QStringLiteral("kavo_show_memory_turn_inspector"), this, [this] {
        checkMemoryPane();
        syncMemoryInspectorSetting();
        installStateHubActions();
    });
}

void ContentView::syncMemoryInspectorSetting()
{
    // Switched on: the selected tab's stored turn in full. Switched off: only headlines stay, and
    // later turns arrive through the quiet ingests.
    if (!MainChatInfluence::showsTurnInspector()) {
        m_memoryInspector->hideFullSummaries();
        return;
    }
    const QString thread = currentTabThreadID();
    if (!thread.isEmpty())
        m_memoryInspector->restoreSnapshot(thread, true);
}

// MARK: backend at the moment of an action

QString ContentView::backendAuthToken() const
{
    return m_endpoint ? m_endpoint->authToken() : QString();
}

bool ContentView::backendIsReady() const
{
    return m_backend && m_backend->state().isReady();
}

void ContentView::startWindowTask(std::function<QCoro::Task<>(CancelToken)> body)
{
    m_windowTasks.remove_if([](const OwnedTask& task) { return !task.isRunning(); });
    m_windowTasks.emplace_back().start(std::move(body));
}

// MARK: workspace mode

MainWorkspaceMode ContentView::workspaceMode() const
{
    const std::optional<MainWorkspaceMode> stored = MainWorkspaceModes::fromRawValue(
        UserDefaults::standard().stringValue(QString::fromLatin1(workspaceModeKey), QStringLiteral("chat")));
    const MainWorkspaceMode mode = stored.value_or(MainWorkspaceMode::Chat);
    if (mode != MainWorkspaceMode::Voice)
        return mode;
    return VoiceWorkspace::modeAvailable() ? MainWorkspaceMode::Voice : MainWorkspaceMode::Chat;
}

void ContentView::setWorkspaceMode(MainWorkspaceMode target)
{
    if (target == MainWorkspaceMode::Voice && !VoiceWorkspace::modeAvailable())
        return;
    const MainWorkspaceMode previous = workspaceMode();
    // Leaving voice ends the hands-free session while its screen still reads as in front, so the
    // state hub's voice flag follows the stop.
    if (previous == MainWorkspaceMode::Voice && target != MainWorkspaceMode::Voice)
        m_voice->session()->stop();
    UserDefaults::standard().setValue(QString::fromLatin1(workspaceModeKey), MainWorkspaceModes::rawValue(target));
    if (m_appState) {
        m_appState->workspaceModeIsKnowledge = target == MainWorkspaceMode::Knowledge;
        m_appState->workspaceModeIsVault = target == MainWorkspaceMode::Vault;
        if (target != MainWorkspaceMode::Vault)
            m_appState->vaultEditorFocused = false;
    }
    syncWorkspaceForeground();
    applyWorkspaceModeToViews();
    emit workspaceModeChanged();

    const bool ready = backendIsReady();
    switch (target) {
    case MainWorkspaceMode::Vault:
        if (ready)
            m_vault->reloadSelectedProject();
        break;
    case MainWorkspaceMode::Results:
        if (ready)
            m_resultsSession->loadCatalog(m_backend.data(), true);
        break;
    case MainWorkspaceMode::Knowledge:
        if (previous == MainWorkspaceMode::Knowledge && !m_knowledgeWorkspaceSession->hasPendingHandoff())
            return;
        if (ready)
            startKnowledgeLoader();
        break;
    case MainWorkspaceMode::Chat:
    case MainWorkspaceMode::Voice:
        break;
    }
    if (target != MainWorkspaceMode::Knowledge) {
        m_knowledgeLibrary->stopDigestStream();
        m_knowledgeLibrary->stopStalenessSweep();
    }
    // A workspace that goes to the back lets go of its chat; the main chat stays.
    if (previous == MainWorkspaceMode::Vault && target != MainWorkspaceMode::Vault)
        m_vaultChatViewModel->disconnect();
    if (previous == MainWorkspaceMode::Results && target != MainWorkspaceMode::Results)
        m_resultsChatViewModel->disconnect();
    if (previous == MainWorkspaceMode::Knowledge && target != MainWorkspaceMode::Knowledge)
        m_knowledgeChatViewModel->disconnect();
}

void ContentView::syncWorkspaceForeground()
{
    m_resultsSession->isResultsWorkspaceForeground = workspaceMode() == MainWorkspaceMode::Results;
    m_knowledgeWorkspaceSession->setKnowledgeWorkspaceForeground(workspaceMode() == MainWorkspaceMode::Knowledge);
    if (m_appState) {
        m_appState->workspaceModeIsVault = workspaceMode() == MainWorkspaceMode::Vault;
        m_appState->workspaceModeIsKnowledge = workspaceMode() == MainWorkspaceMode::Knowledge;
        if (workspaceMode() != MainWorkspaceMode::Vault)
            m_appState->vaultEditorFocused = false;
    }
    if (m_knowledgeLibrary->isWorkspaceForeground() && workspaceMode() != MainWorkspaceMode::Knowledge) {
        m_knowledgeLibrary->stopDigestStream();
        m_knowledgeLibrary->stopStalenessSweep();
    }
    m_knowledgeLibrary->setWorkspaceForeground(workspaceMode() == MainWorkspaceMode::Knowledge);
}

void ContentView::applyWorkspaceModeToViews()
{
    const MainWorkspaceMode mode = workspaceMode();
    const bool voiceAvailable = VoiceWorkspace::modeAvailable();
    if (m_sidebar) {
        m_sidebar->modeRail()->setVoiceConversationModeAvailable(voiceAvailable);
        m_sidebar->modeRail()->setWorkspaceMode(mode);
        SidebarColumnView* column = m_sidebar->column();
        // The library's folders and documents, built the first time the workspace comes to the front.
        if (mode == MainWorkspaceMode::Knowledge && !column->column(SidebarColumnView::Column::knowledge))
            column->setColumn(SidebarColumnView::Column::knowledge,
                                       new KnowledgeCorpusNavigatorColumn(m_knowledgeLibrary, m_knowledgeWorkspaceSession));
        column->setVoiceConversationModeAvailable(voiceAvailable);
        column->setWorkspaceMode(mode);
    }
    if (m_voice)
        m_voice->followWorkspace();
}

KnowledgeRightPane ContentView::knowledgeRightPaneSelection() const
{
    return WorkspaceRightPanes::knowledgeFromStored(
        UserDefaults::standard().stringValue(QString::fromLatin1(knowledgeRightPaneKey), QStringLiteral("chat")));
}

void ContentView::setKnowledgeRightPaneSelection(KnowledgeRightPane pane)
{
    UserDefaults::standard().setValue(QString::fromLatin1(knowledgeRightPaneKey), WorkspaceRightPanes::storedValue(pane));
}

ResultsRightPane ContentView::resultsRightPaneSelection() const
{
    return WorkspaceRightPanes::resultsFromStored(
        UserDefaults::standard().stringValue(QString::fromLatin1(resultsRightPaneKey), QStringLiteral("chat")));
}

void ContentView::setResultsRightPaneSelection(ResultsRightPane pane)
{
    UserDefaults::standard().setValue(QString::fromLatin1(resultsRightPaneKey), WorkspaceRightPanes::storedValue(pane));
}

VaultRightPane ContentView::vaultRightPaneSelection() const
{
    return WorkspaceRightPanes::vaultFromStored(
        UserDefaults::standard().stringValue(QString::fromLatin1(vaultRightPaneKey), QStringLiteral("chat")));
}

void ContentView::setVaultRightPaneSelection(VaultRightPane pane)
{
    UserDefaults::standard().setValue(QString::fromLatin1(vaultRightPaneKey), WorkspaceRightPanes::storedValue(pane));
}

void ContentView::showVaultChatPane()
{
    setVaultRightPaneSelection(VaultRightPane::chat);
    UserDefaults::standard().setValue(QString::fromLatin1(vaultRightPaneVisibleKey), true);
}

// MARK: workspace loaders

void ContentView::startKnowledgeLoader()
{
    // Loader runs are not cancelled by later ones.
    ++m_knowledgeLoaderRuns;
    startWindowTask([this](CancelToken token) { return loadKnowledgeWorkspace(token); });
}

QCoro::Task<> ContentView::loadKnowledgeWorkspace(CancelToken token)
{
    m_knowledgeLibrary->setBackend(m_endpoint.data());
    if (m_knowledgeWorkspaceSession->hasPendingHandoff())
        m_knowledgeWorkspaceSession->clearPendingHandoff(m_knowledgeLibrary);
    QCoro::Task<> bootstrapping = m_knowledgeLibrary->bootstrap(token);
    co_await token.task(std::move(bootstrapping));
}

void ContentView::handleKnowledgeOpenRequest(const std::optional<QVariantMap>& userInfo)
{
    m_knowledgeWorkspaceSession->applyOpenRequest(userInfo);
    if (QWidget* top = window()) {
        top->raise();
        top->activateWindow();
    }
    if (workspaceMode() != MainWorkspaceMode::Knowledge) {
        setWorkspaceMode(MainWorkspaceMode::Knowledge);
        return;
    }
    if (!m_knowledgeWorkspaceSession->hasPendingHandoff())
        return;
    if (backendIsReady())
        startKnowledgeLoader();
    else
        m_knowledgeWorkspaceSession->clearPendingHandoff(m_knowledgeLibrary);
}

// MARK: command hub actions on the vault and the knowledge library

void ContentView::toggleVaultFind()
{
    m_vaultWorkspaceSession->setVaultFindPresentToken(QUuid::createUuid());
}

void ContentView::knowledgeAddDocuments()
{
    m_knowledgeLibrary->presentAddSheet(std::nullopt);
}

void ContentView::knowledgeAddFromWeb()
{
    m_knowledgeLibrary->presentAddFromWebSheet();
}

void ContentView::knowledgeNewFolder()
{
    m_knowledgeLibrary->setNewFolderName(QString());
    m_knowledgeLibrary->setShowNewFolderAlert(true);
}

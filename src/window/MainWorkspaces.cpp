#include "window/MainWorkspaces.h"

#include "app/AppCommands.h"
#include "app/AppState.h"
#include "app/BackendEndpointCalls.h"
#include "app/PythonBackend.h"
#include "chat/engine/ChatViewModel.h"
#include "knowledge/KnowledgeCorpusNavigatorColumn.h"
#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/KnowledgeWorkspaceSession.h"
#include "memory/MemoryAtlasItem.h"
#include "memory/MemoryInspectorViewModel.h"
#include "platform/AccessibleFocusHold.h"
#include "platform/UserDefaults.h"
#include "results/DisplayWindowController.h"
#include "results/DisplayWindowEvent.h"
#include "results/ResultsSession.h"
#include "vault/VaultWorkspaceSession.h"
#include "voice/ChatDuplexSession.h"
#include "window/ConversationSidebar.h"
#include "window/ConversationTabs.h"
#include "window/MainChatInfluence.h"
#include "window/ResultsRouter.h"
#include "window/VaultWorkspaceBridge.h"
#include "window/VoiceWorkspace.h"
#include "window/sidebar/SidebarColumnView.h"
#include "window/sidebar/SidebarModeRail.h"

#include <QUuid>
#include <QWidget>

MainWorkspaces::MainWorkspaces(Context context, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context))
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
    m_captureOperations = CaptureOperations::forActivityModel(m_context.activity);
    ChatViewModel::setDisplayWindowItemBuilder(&displayWindowItemFromEvent);
    bindModels();
}

void MainWorkspaces::bindModels()
{
    // Whoever writes the stored mode, the flags and views follow it.
    UserDefaults::standard().observe(QString::fromLatin1(workspaceModeKey), this, [this] {
        syncWorkspaceForeground();
        applyWorkspaceModeToViews();
        emit modeChanged();
    });
    connect(m_resultsSession, &ResultsSession::unseenChanged, this, [this] {
        if (ConversationSidebar* sidebar = m_context.sidebar())
            sidebar->modeRail()->setHasUnseenResults(m_resultsSession->hasUnseenResults());
    });
    // The Results session follows the selected tab and the main chat's transcript.
    ChatViewModel* chat = m_context.chat;
    connect(chat, &ChatViewModel::isTransitioningChanged, this, [this, chat] {
        if (chat->isTransitioning())
            return;
        m_context.results()->bindResultsSession();
        restoreVaultInjectedNotes();
    });
    connect(chat, &ChatViewModel::messagesChanged, this, [this] { m_context.results()->followChatMessages(); });
    connect(m_context.tabs, &ConversationTabs::tabsChanged, this, [this] {
        if (m_context.results()->followCurrentTab() && backendIsReady())
            m_context.installStateHubActions();
    });
    UserDefaults::standard().observe(QString::fromLatin1(MainChatInfluence::showTurnInspectorKey), this, [this] {
        checkMemoryPane();
        syncMemoryInspectorSetting();
        m_context.installStateHubActions();
    });
}

// MARK: backend at the moment of an action

bool MainWorkspaces::backendIsReady() const
{
    return m_context.backend && m_context.backend->state().isReady();
}

QString MainWorkspaces::currentTabThreadID() const
{
    return m_context.tabs->currentThreadID();
}

// MARK: workspace mode

MainWorkspaceMode MainWorkspaces::mode() const
{
    const std::optional<MainWorkspaceMode> stored = MainWorkspaceModes::fromRawValue(
        UserDefaults::standard().stringValue(QString::fromLatin1(workspaceModeKey), QStringLiteral("chat")));
    const MainWorkspaceMode mode = stored.value_or(MainWorkspaceMode::Chat);
    if (mode != MainWorkspaceMode::Voice)
        return mode;
    return VoiceWorkspace::modeAvailable() ? MainWorkspaceMode::Voice : MainWorkspaceMode::Chat;
}

void MainWorkspaces::setMode(MainWorkspaceMode target)
{
    if (target == MainWorkspaceMode::Voice && !VoiceWorkspace::modeAvailable())
        return;
    const MainWorkspaceMode previous = mode();
    // The workspace going hands the keys along its controls as they hide, before the coming one
    // takes them: a screen reader hears only where they land.
    AccessibleFocusHold::untilSettled();
    // Leaving voice ends the hands-free session while its screen still reads as in front, so the
    // state hub's voice flag follows the stop.
    if (previous == MainWorkspaceMode::Voice && target != MainWorkspaceMode::Voice)
        m_voice->session()->stop();
    UserDefaults::standard().setValue(QString::fromLatin1(workspaceModeKey), MainWorkspaceModes::rawValue(target));
    if (AppState* appState = m_context.appState.data()) {
        appState->workspaceModeIsKnowledge = target == MainWorkspaceMode::Knowledge;
        appState->workspaceModeIsVault = target == MainWorkspaceMode::Vault;
        if (target != MainWorkspaceMode::Vault)
            appState->vaultEditorFocused = false;
    }
    syncWorkspaceForeground();
    applyWorkspaceModeToViews();
    emit modeChanged();

    const bool ready = backendIsReady();
    switch (target) {
    case MainWorkspaceMode::Vault:
        if (ready)
            m_context.vault()->reloadSelectedProject();
        break;
    case MainWorkspaceMode::Results:
        if (ready)
            m_resultsSession->loadCatalog(m_context.backend.data(), true);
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

void MainWorkspaces::syncWorkspaceForeground()
{
    m_resultsSession->isResultsWorkspaceForeground = mode() == MainWorkspaceMode::Results;
    m_knowledgeWorkspaceSession->setKnowledgeWorkspaceForeground(mode() == MainWorkspaceMode::Knowledge);
    if (AppState* appState = m_context.appState.data()) {
        appState->workspaceModeIsVault = mode() == MainWorkspaceMode::Vault;
        appState->workspaceModeIsKnowledge = mode() == MainWorkspaceMode::Knowledge;
        if (mode() != MainWorkspaceMode::Vault)
            appState->vaultEditorFocused = false;
    }
    if (m_knowledgeLibrary->isWorkspaceForeground() && mode() != MainWorkspaceMode::Knowledge) {
        m_knowledgeLibrary->stopDigestStream();
        m_knowledgeLibrary->stopStalenessSweep();
    }
    m_knowledgeLibrary->setWorkspaceForeground(mode() == MainWorkspaceMode::Knowledge);
}

void MainWorkspaces::applyWorkspaceModeToViews()
{
    const MainWorkspaceMode current = mode();
    const bool voiceAvailable = VoiceWorkspace::modeAvailable();
    if (ConversationSidebar* sidebar = m_context.sidebar()) {
        sidebar->modeRail()->setVoiceConversationModeAvailable(voiceAvailable);
        sidebar->modeRail()->setWorkspaceMode(current);
        SidebarColumnView* column = sidebar->column();
        // The library's folders and documents, built the first time the workspace comes to the front.
        if (current == MainWorkspaceMode::Knowledge && !column->column(SidebarColumnView::Column::knowledge))
            column->setColumn(SidebarColumnView::Column::knowledge,
                              new KnowledgeCorpusNavigatorColumn(m_knowledgeLibrary, m_knowledgeWorkspaceSession));
        column->setVoiceConversationModeAvailable(voiceAvailable);
        column->setWorkspaceMode(current);
    }
    if (m_voice)
        m_voice->followWorkspace();
}

// MARK: right pane selections

KnowledgeRightPane MainWorkspaces::knowledgeRightPaneSelection() const
{
    return WorkspaceRightPanes::knowledgeFromStored(
        UserDefaults::standard().stringValue(QString::fromLatin1(knowledgeRightPaneKey), QStringLiteral("chat")));
}

void MainWorkspaces::setKnowledgeRightPaneSelection(KnowledgeRightPane pane)
{
    UserDefaults::standard().setValue(QString::fromLatin1(knowledgeRightPaneKey), WorkspaceRightPanes::storedValue(pane));
}

ResultsRightPane MainWorkspaces::resultsRightPaneSelection() const
{
    return WorkspaceRightPanes::resultsFromStored(
        UserDefaults::standard().stringValue(QString::fromLatin1(resultsRightPaneKey), QStringLiteral("chat")));
}

void MainWorkspaces::setResultsRightPaneSelection(ResultsRightPane pane)
{
    UserDefaults::standard().setValue(QString::fromLatin1(resultsRightPaneKey), WorkspaceRightPanes::storedValue(pane));
}

VaultRightPane MainWorkspaces::vaultRightPaneSelection() const
{
    return WorkspaceRightPanes::vaultFromStored(
        UserDefaults::standard().stringValue(QString::fromLatin1(vaultRightPaneKey), QStringLiteral("chat")));
}

void MainWorkspaces::setVaultRightPaneSelection(VaultRightPane pane)
{
    UserDefaults::standard().setValue(QString::fromLatin1(vaultRightPaneKey), WorkspaceRightPanes::storedValue(pane));
}

void MainWorkspaces::showVaultChatPane()
{
    setVaultRightPaneSelection(VaultRightPane::chat);
    UserDefaults::standard().setValue(QString::fromLatin1(vaultRightPaneVisibleKey), true);
}

// MARK: knowledge loader and open requests

void MainWorkspaces::startKnowledgeLoader()
{
    ++m_knowledgeLoaderRuns;
    m_loaderTasks.remove_if([](const OwnedTask& task) { return !task.isRunning(); });
    m_loaderTasks.emplace_back().start([this](CancelToken token) { return loadKnowledgeWorkspace(token); });
}

QCoro::Task<> MainWorkspaces::loadKnowledgeWorkspace(CancelToken token)
{
    m_knowledgeLibrary->setBackend(m_context.endpoint.data());
    if (m_knowledgeWorkspaceSession->hasPendingHandoff())
        m_knowledgeWorkspaceSession->clearPendingHandoff(m_knowledgeLibrary);
    QCoro::Task<> bootstrapping = m_knowledgeLibrary->bootstrap(token);
    co_await token.task(std::move(bootstrapping));
}

void MainWorkspaces::handleKnowledgeOpenRequest(const std::optional<QVariantMap>& userInfo)
{
    m_knowledgeWorkspaceSession->applyOpenRequest(userInfo);
    if (QWidget* top = m_context.host->window()) {
        top->raise();
        top->activateWindow();
    }
    if (mode() != MainWorkspaceMode::Knowledge) {
        setMode(MainWorkspaceMode::Knowledge);
        return;
    }
    if (!m_knowledgeWorkspaceSession->hasPendingHandoff())
        return;
    if (backendIsReady())
        startKnowledgeLoader();
    else
        m_knowledgeWorkspaceSession->clearPendingHandoff(m_knowledgeLibrary);
}

// MARK: state-hub commands on the workspaces, the vault and the knowledge library

void MainWorkspaces::installHubCommands(AppState& hub)
{
    QPointer<MainWorkspaces> self(this);
    hub.commands()->onToggleVaultFind = [self] {
        if (self)
            self->toggleVaultFind();
    };
    hub.workspaceModeIsVault = mode() == MainWorkspaceMode::Vault;
    hub.workspaceModeIsKnowledge = mode() == MainWorkspaceMode::Knowledge;
    hub.commands()->onKnowledgeAddDocuments = [self] {
        if (self)
            self->knowledgeAddDocuments();
    };
    hub.commands()->onKnowledgeAddFromWeb = [self] {
        if (self)
            self->knowledgeAddFromWeb();
    };
    hub.commands()->onKnowledgeNewFolder = [self] {
        if (self)
            self->knowledgeNewFolder();
    };
    hub.commands()->onSelectWorkspaceMode = [self](MainWorkspaceMode mode) {
        if (!self)
            return;
        self->setMode(mode);
        // The chat called up by its command is there to be typed in: the keys go to its message
        // field, not to whatever control comes after those the last workspace hid.
        if (mode == MainWorkspaceMode::Chat && self->mode() == MainWorkspaceMode::Chat && self->m_context.focusChatComposer)
            self->m_context.focusChatComposer();
    };
    hub.commands()->onOpenKnowledgeLibrary = [self](const std::optional<QVariantMap>& userInfo) {
        if (self)
            self->handleKnowledgeOpenRequest(userInfo);
    };
}

void MainWorkspaces::toggleVaultFind()
{
    m_vaultWorkspaceSession->setVaultFindPresentToken(QUuid::createUuid());
}

void MainWorkspaces::knowledgeAddDocuments()
{
    m_knowledgeLibrary->presentAddSheet(std::nullopt);
}

void MainWorkspaces::knowledgeAddFromWeb()
{
    m_knowledgeLibrary->presentAddFromWebSheet();
}

void MainWorkspaces::knowledgeNewFolder()
{
    m_knowledgeLibrary->setNewFolderName(QString());
    m_knowledgeLibrary->setShowNewFolderAlert(true);
}

// MARK: memory inspector hooks

void MainWorkspaces::restoreVaultInjectedNotes()
{
    const QList<VaultInjectedNote> notes = m_memoryInspector->lastVaultInjectedNotes();
    if (notes.isEmpty())
        return;
    m_context.chat->attachVaultInjectedNotes(notes);
}

void MainWorkspaces::checkMemoryPane()
{
    if (!MainChatInfluence::showsTurnInspector() && m_context.rightPane() == RightPane::memory)
        m_context.setRightPane(RightPane::activity);
}

void MainWorkspaces::syncMemoryInspectorSetting()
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

void MainWorkspaces::seedMemoryAtlasHighlights()
{
    AppState* appState = m_context.appState.data();
    if (!appState || !appState->memoryAtlasHighlightPaths().isEmpty())
        return; // an explicit highlight wins
    QString thread = currentTabThreadID();
    if (thread.isEmpty())
        thread = m_context.chat->currentThreadID();
    if (thread.isEmpty())
        return;
    const std::optional<MemoryTurnSummary> summary = m_memoryInspector->memorySummary(thread);
    if (!summary)
        return;
    const QStringList paths = summary->referencedMemoryPaths();
    if (paths.isEmpty())
        return;
    appState->setMemoryAtlasHighlightPaths(paths);
    if (appState->memoryAtlasPendingSelection())
        return;
    if (const std::optional<QString> tag = memoryAtlasTagForPath(paths.first()))
        appState->setMemoryAtlasPendingSelection(*tag);
}

// MARK: voice workspace

void MainWorkspaces::buildVoiceWorkspace()
{
    VoiceWorkspace::Context voice;
    voice.endpoint = m_context.endpoint;
    voice.appState = m_context.appState;
    voice.sidebar = m_context.sidebar()->column();
    QPointer<MainWorkspaces> self(this);
    voice.currentTabThreadID = [self] { return self ? self->currentTabThreadID() : QString(); };
    voice.isInFront = [self] { return self && self->mode() == MainWorkspaceMode::Voice; };
    voice.modeSwitched = [self] {
        if (!self)
            return;
        // The switch decides whether voice may be in front, and so the rail, the sidebar and the
        // main column.
        self->applyWorkspaceModeToViews();
        self->m_context.refreshWindowLayout();
        emit self->modeChanged();
    };
    // A child of the view, built after the sidebar, so it goes after the sidebar's voice column.
    m_voice = new VoiceWorkspace(std::move(voice), m_context.host);
    connect(m_context.tabs, &ConversationTabs::tabsChanged, m_voice, &VoiceWorkspace::followTab);
}

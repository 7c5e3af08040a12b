#include "window/WindowLifecycle.h"

#include "activity/ActivityViewModel.h"
#include "activity/SubagentTracker.h"
#include "activity/TerminalState.h"
#include "app/AppCommands.h"
#include "app/AppState.h"
#include "app/BackendEndpointCalls.h"
#include "app/IntentNotifications.h"
#include "app/KavoNotifications.h"
#include "app/PythonBackend.h"
#include "app/ToolAdapterTrainingAlert.h"
#include "chat/approvals/ShellConfirmPoller.h"
#include "chat/engine/BackgroundAgentManager.h"
#include "chat/engine/BackgroundThreadListener.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatView.h"
#include "design/KavoLayout.h"
#include "memory/MemoryInspectorViewModel.h"
#include "platform/NotificationCenter.h"
#include "settings/PluginDashboardViewModel.h"
#include "window/ApprovalPromptPresenter.h"
#include "window/BackendStatusView.h"
#include "window/ConversationListLoader.h"
#include "window/ConversationListModel.h"
#include "window/ConversationSelection.h"
#include "window/ConversationTabs.h"
#include "window/InboxActions.h"
#include "window/KanbanHighlightSync.h"
#include "window/KavoCommands.h"
#include "window/MLXStartupWatch.h"
#include "window/MainChatFollower.h"
#include "window/MainChatInfluence.h"
#include "window/PostReadyStartup.h"
#include "window/ReadyBootstrap.h"
#include "window/ResultsRouter.h"
#include "window/RootView.h"
#include "window/SidebarEventStream.h"
#include "window/SupportSnippet.h"
#include "window/VaultWorkspaceBridge.h"
#include "window/WindowDialogs.h"
#include "window/WindowServices.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace {

const QString kOpenMemoryAtlasNotification = QStringLiteral("kavo.openMemoryAtlas");
const QString kOpenActivityPaneNotification = QStringLiteral("kavo.openActivityPane");

} // namespace

WindowLifecycle::WindowLifecycle(Context context, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context))
{
    // Until the backend is ready the workspace shows the start-up or failure view.
    m_backendStatusView = new BackendStatusView(
        [this] {
            if (m_context.backend)
                m_context.backend->start();
        },
        [this] { copySupportSnippet(); }, m_context.host);
    m_backendStatusView->hide(); // the workspace column shows it while the backend is not ready
    m_terminalState = new TerminalState(this);
    m_pluginDashboard = new PluginDashboardViewModel(this);
    installObservers();
}

WindowLifecycle::~WindowLifecycle() = default;

bool WindowLifecycle::backendIsReady() const
{
    return m_context.backend && m_context.backend->state().isReady();
}

// MARK: wiring

void WindowLifecycle::installObservers()
{
    QWidget* host = m_context.host;
    AppState* appState = m_context.appState.data();
    m_approvalPrompts = new ApprovalPromptPresenter(
        m_context.shellPoller, m_context.endpoint.data(), host,
        [this, host] {
            // A board or Mission Control laid over the chat would hide the inline card.
            const bool covered = m_context.appState
                && (m_context.appState->kanbanPresented() || m_context.appState->missionControlPresented());
            return KavoLayoutEnvironment::layout(host) == KavoLayout::Modern && !covered;
        },
        this);
    m_approvalPrompts->setConversationTitles([this](const QString& threadID) -> std::optional<QString> {
        const std::optional<Conversation> conversation = m_context.tabs ? m_context.tabs->findConversation(threadID) : std::nullopt;
        return conversation ? std::optional(conversation->title) : std::nullopt;
    });
    if (m_context.tabs && m_context.tabs->listModel())
        connect(m_context.tabs->listModel(), &ConversationListModel::conversationsChanged, m_approvalPrompts,
                &ApprovalPromptPresenter::refreshAsker);
    connect(m_approvalPrompts, &ApprovalPromptPresenter::shownPromptChanged, this,
            &WindowLifecycle::scheduleModalPresentedUpdate);
    connect(m_context.shellPoller, &ShellConfirmPoller::pendingShellConfirmChanged, this,
            &WindowLifecycle::scheduleModalPresentedUpdate);
    connect(m_context.shellPoller, &ShellConfirmPoller::stateChanged, this,
            &WindowLifecycle::scheduleModalPresentedUpdate);

    // While the quick panel floats above the window the person works there: a question asked
    // meanwhile stands above the panel, where it is seen.
    NotificationCenter& panels = NotificationCenter::defaultCenter();
    panels.addObserver(KavoNotification::quickPanelDidOrderFront, this, [this](const Notification& notification) {
        m_approvalPrompts->setWorkingWindow(qobject_cast<QWidget*>(notification.sender.data()));
    });
    panels.addObserver(KavoNotification::quickPanelWillOrderOut, this,
                       [this](const Notification&) { m_approvalPrompts->setWorkingWindow(nullptr); });

    if (appState) {
        connect(appState, &AppState::dashboardPresentedChanged, this, &WindowLifecycle::updateModalPresented);
        connect(appState, &AppState::missionControlPresentedChanged, this, &WindowLifecycle::updateModalPresented);
        connect(appState, &AppState::missionControlPresentedChanged, m_approvalPrompts, &ApprovalPromptPresenter::sync);
        connect(appState, &AppState::kanbanPresentedChanged, m_approvalPrompts, &ApprovalPromptPresenter::sync);
        connect(appState, &AppState::kanbanPresentedChanged, this, [this] {
            updateModalPresented();
            m_kanban->handleBoardPresentedChange();
        });
        connect(appState, &AppState::toolAdapterTrainingAlertChanged, this,
                &WindowLifecycle::presentToolAdapterTrainingAlert);
    }

    // The board's highlight follows the main chat's coordinator and council state.
    m_kanban = new KanbanHighlightSync(
        {m_context.appState, m_context.chat, m_context.activity, host, m_context.currentTabThreadID}, this);

    // The end of a transition re-binds the Results session to the current tab; a turn starting
    // clears the inspector's last-turn summaries, its end re-binds Results; the selected tab's
    // thread moves the services, the inspector and the board's highlight along.
    MainChatFollower::Context follower;
    follower.chat = m_context.chat;
    follower.currentTabThreadID = m_context.currentTabThreadID;
    follower.transitionEnded = [this] { m_context.results->bindResultsSession(); };
    follower.thinkingChanged = [this](bool wasThinking, bool thinking) { handleThinkingChange(wasThinking, thinking); };
    follower.tabChanged = [this](const QString& before, const QString& now) {
        handleCurrentTabChange(before, now);
        m_kanban->follow();
    };
    auto* follow = new MainChatFollower(std::move(follower), this);
    connect(m_context.tabs, &ConversationTabs::tabsChanged, follow, &MainChatFollower::followTab);
    connect(m_context.selection, &ConversationSelection::selectionChanged, follow, &MainChatFollower::followTab);

    if (m_context.bgAgent)
        connect(m_context.bgAgent, &BackgroundAgentManager::statusChanged, this, &WindowLifecycle::mirrorAgentStatus);
    if (SubagentTracker* tracker = RootView::environmentSubagentTracker(host))
        connect(tracker, &SubagentTracker::activeChanged, this, [this, tracker] {
            if (m_context.appState)
                m_context.appState->setActiveSubagentCount(int(tracker->active().size()));
        });

    // In-process notifications that ask the window for something.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(KavoNotification::activeModelChanged, this,
                       [this](const Notification&) { m_context.startup->refreshActiveModelDisplayName(); });
    center.addObserver(KavoNotification::conversationsShouldReload, this, [this](const Notification&) {
        m_context.listLoader->restart();
    });
    center.addObserver(KavoNotification::idleTickConfigChanged, this,
                       [this](const Notification&) { m_context.services->refreshIdleTickConfig(); });
    center.addObserver(kOpenMemoryAtlasNotification, this,
                       [this](const Notification& notification) { handleOpenMemoryAtlas(notification.userInfo); });
    center.addObserver(KavoNotification::openKnowledgeLibrary, this,
                       [this](const Notification& notification) { m_context.openKnowledge(notification.userInfo); });
    center.addObserver(KavoIntentNotification::quickCaptureFromIntent, this, [this](const Notification& notification) {
        m_context.inbox->handleQuickCaptureIntent(notification.userInfo);
    });
    center.addObserver(KavoNotification::vaultWorkspaceShouldReload, this, [this](const Notification& notification) {
        m_context.vault->handleVaultWorkspaceShouldReload(notification.userInfo);
    });
    center.addObserver(kOpenActivityPaneNotification, this, [this, host](const Notification&) {
        if (QWidget* top = host->window()) {
            top->raise();
            top->activateWindow();
        }
        m_context.setRightPane(RightPane::activity);
    });

    // The scene phase: coming back refreshes the model name and the idle clock.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) {
            m_context.services->noteUserActivity();
            m_context.startup->refreshActiveModelDisplayName();
        }
    });
    // Any window becoming key re-installs the handlers and the command flags.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focused) {
        if (!focused)
            return;
        m_context.installStateHubActions();
        m_context.refreshMenuCommandState();
    });

    connect(m_context.backend, &PythonBackend::stateChanged, this, [this] { m_context.refreshBackendStatus(); });
    connect(m_context.backend, &PythonBackend::lastStderrChanged, this, [this] { m_context.refreshBackendStatus(); });
    m_context.refreshBackendStatus();
}

void WindowLifecycle::presentToolAdapterTrainingAlert()
{
    const std::optional<ToolAdapterTrainingAlert> alert = m_context.appState->toolAdapterTrainingAlert();
    if (!alert)
        return;
    auto* box = new QMessageBox(QMessageBox::NoIcon, alert->title, alert->message, QMessageBox::NoButton, m_context.host);
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* ok = box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box->setDefaultButton(ok);
    if (alert->showRestartMLX) {
        QPushButton* copy = box->addButton(QStringLiteral("Copy details"), QMessageBox::ActionRole);
        const QString message = alert->message;
        connect(copy, &QPushButton::clicked, box, [message] {
            QGuiApplication::clipboard()->clear();
            QGuiApplication::clipboard()->setText(message);
        });
    }
    QPointer<AppState> state = m_context.appState;
    connect(box, &QMessageBox::finished, this, [state] {
        if (state)
            state->setToolAdapterTrainingAlert(std::nullopt);
    });
    box->show();
}

void WindowLifecycle::installStateHubActions()
{
    AppState* hub = m_context.appState.data();
    if (!hub)
        return;
    QPointer<WindowLifecycle> self(this);
    hub->commands()->onRetryMLXStartup = [self]() -> QCoro::Task<> {
        if (!self)
            co_return;
        QPointer<MLXStartupWatch> watch = self->m_context.startup->retryMLXStartup(true);
        // Returns once this run has ended.
        if (watch && !watch->isFinished()) {
            CancelToken token;
            co_await token.signal(watch.data(), &MLXStartupWatch::finished);
        }
    };
    hub->commands()->onShellConfirmationChoice = [self](const QString& choice) {
        if (self && self->m_context.appState)
            self->m_approvalPrompts->answerMenuChoice(choice, self->m_context.appState->hasPendingShellConfirmation());
    };
    hub->commands()->onShowWelcomeTour = [self] {
        if (self)
            self->m_context.dialogs->setShowOnboarding(true);
    };
}

// MARK: appear and disappear

void WindowLifecycle::handleBodyAppear()
{
    // A window with the menu bar binds Ctrl+F in its Edit menu; two bindings would cancel out.
    QWidget* top = m_context.host->window();
    if (top && top->findChild<KavoCommands*>(QString(), Qt::FindDirectChildrenOnly))
        m_context.chatView->setFindShortcutEnabled(false);
    m_context.installStateHubActions();
    m_context.refreshMenuCommandState();
    m_context.syncWorkspaceForeground();
    m_context.vault->bindReloadGate();
    if (!backendIsReady())
        return;
    if (m_context.bootstrap->didRun())
        restartServicesStoppedOnDisappear();
    m_context.bootstrap->run();
    m_context.refreshVoiceSessionStatus();
}

void WindowLifecycle::handleThinkingChange(bool wasThinking, bool thinking)
{
    if (!wasThinking && thinking)
        m_context.memoryInspector->clear();
    else if (wasThinking && !thinking)
        m_context.results->bindResultsSession();
}

void WindowLifecycle::handleBodyDisappear()
{
    m_context.sidebarStream->stop();
    m_terminalState->stop();
    m_context.bgThreadListener->stopAll();
    m_context.activity->stop();
    m_context.services->stop();
}

void WindowLifecycle::restartServicesStoppedOnDisappear()
{
    // A window shown again gets back what its disappearance stopped.
    if (!m_context.services->restartIfStopped())
        return;
    m_context.sidebarStream->start();
    syncTerminalStream();
    m_context.activity->start(m_context.endpoint);
}

void WindowLifecycle::handleCurrentTabChange(const QString& oldThreadID, const QString& newThreadID)
{
    if (!backendIsReady())
        return;
    m_context.services->followTabChange();
    // The inspector shows the stored turn of the tab now selected; a switch from or to no thread
    // restores nothing.
    if (!oldThreadID.isEmpty() && !newThreadID.isEmpty() && oldThreadID != newThreadID)
        m_context.memoryInspector->restoreSnapshot(newThreadID, MainChatInfluence::showsTurnInspector());
    m_context.installStateHubActions();
}

void WindowLifecycle::mirrorAgentStatus()
{
    if (m_context.appState && m_context.bgAgent)
        m_context.appState->bgAgentStatus = BackgroundAgentManager::rawValue(m_context.bgAgent->status());
}

void WindowLifecycle::syncTerminalStream()
{
    if (backendIsReady() && m_context.rightPane() == RightPane::terminal)
        m_terminalState->start(m_context.endpoint.data());
    else
        m_terminalState->stop();
}

// MARK: modal presence

void WindowLifecycle::updateModalPresented()
{
    AppState* appState = m_context.appState.data();
    if (!appState)
        return;
    bool modal = m_context.dialogs->isModalShown();
    if (!modal)
        modal = m_context.shellPoller->hasPendingPrompt();
    if (!modal)
        modal = appState->dashboardPresented() || appState->kanbanPresented() || appState->missionControlPresented();
    appState->isModalPresented = modal;
    m_context.refreshMenuCommandState();
}

void WindowLifecycle::scheduleModalPresentedUpdate()
{
    if (m_modalUpdateQueued)
        return;
    m_modalUpdateQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_modalUpdateQueued = false;
        updateModalPresented();
    });
}

// MARK: notifications and the support snippet

void WindowLifecycle::handleOpenMemoryAtlas(const QVariantMap& userInfo)
{
    if (!m_context.appState)
        return;
    const QVariant slug = userInfo.value(QStringLiteral("slug"));
    if (slug.typeId() == QMetaType::QString && !slug.toString().isEmpty())
        m_context.appState->setMemoryAtlasPendingSelection(slug.toString());
    m_context.appState->setMemoryAtlasPresented(true);
}

void WindowLifecycle::copySupportSnippet()
{
    SupportSnippetInputs inputs = SupportSnippetInputs::current(m_context.backend.data());
    inputs.activeModelName = m_context.startup->activeModelDisplayName();
    inputs.recentItems = m_context.activity->recentItems();
    const QString text = supportSnippet(inputs);
    QGuiApplication::clipboard()->clear();
    QGuiApplication::clipboard()->setText(text);
}

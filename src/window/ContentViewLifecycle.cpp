#include "window/ContentView.h"
#include "window/MainWindowFrame.h"


#include "activity/ActivityItem.h"
#include "activity/ActivityViewModel.h"
#include "activity/SubagentTracker.h"
#include "activity/TerminalState.h"
#include "app/AppState.h"
#include "app/BackendEndpoint.h"
#include "app/IntentNotifications.h"
#include "app/KavoNotifications.h"
#include "app/PythonBackend.h"
#include "chat/approvals/ShellConfirmPoller.h"
#include "chat/engine/BackgroundAgentManager.h"
#include "chat/engine/BackgroundThreadListener.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatView.h"
#include "design/KavoLayout.h"
#include "memory/MemoryInspectorViewModel.h"
#include "window/MainChatInfluence.h"
#include "window/MainWorkspaces.h"
#include "window/VaultWorkspaceBridge.h"
#include "window/VoiceWorkspace.h"
#include "window/WindowServices.h"
#include "platform/NotificationCenter.h"
#include "app/ToolAdapterTrainingAlert.h"
#include "window/ApprovalPromptPresenter.h"
#include "window/BackendStatusView.h"
#include "window/InboxActions.h"
#include "window/KanbanHighlightSync.h"
#include "window/PostReadyStartup.h"
#include "window/KavoCommands.h"
#include "window/MLXStartupWatch.h"
#include "window/MainChatFollower.h"
#include "window/ModalSheets.h"
#include "window/OnboardingView.h"
#include "window/ResultsRouter.h"
#include "window/SidebarEventStream.h"
#include "window/RootView.h"
#include "window/SupportSnippet.h"
#include "window/TrackedTaskSlot.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QHideEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <utility>

namespace {

// Metadata values that name no thread.
bool isAbsentParentThreadValue(const QString& trimmed)
{
    const QString lower = trimmed.toLower();
    return trimmed.isEmpty() || trimmed == QLatin1String("<nil>") || lower == QLatin1String("nil")
        || lower == QLatin1String("none");
}

const QString kOpenMemoryAtlasNotification = QStringLiteral("kavo.openMemoryAtlas");
const QString kOpenActivityPaneNotification = QStringLiteral("kavo.openActivityPane");

} // namespace

// MARK: switches and small rules

std::optional<QString> ContentView::parentThreadID(const ActivityItem& item)
{
    static const QStringList keys{QStringLiteral("parent_thread_id"), QStringLiteral("kavo_delegation_parent_thread_id"),
                                  QStringLiteral("root_thread_id"), QStringLiteral("root_thread")};
    for (const QString& key : keys) {
        const auto found = item.meta.constFind(key);
        if (found == item.meta.constEnd())
            continue;
        const QString trimmed = found.value().trimmed();
        if (isAbsentParentThreadValue(trimmed))
            continue;
        return trimmed;
    }
    return std::nullopt;
}

// MARK: wiring

void ContentView::installLifecycleObservers()
{
    m_approvalPrompts = new ApprovalPromptPresenter(
        m_shellPoller, m_endpoint.data(), this,
        [this] {
            // A board or Mission Control laid over the chat would hide the inline card.
            const bool covered = m_appState && (m_appState->kanbanPresented() || m_appState->missionControlPresented());
            return KavoLayoutEnvironment::layout(this) == KavoLayout::Modern && !covered;
        },
        this);
    connect(m_approvalPrompts, &ApprovalPromptPresenter::shownPromptChanged, this,
            &ContentView::scheduleModalPresentedUpdate);
    connect(m_shellPoller, &ShellConfirmPoller::pendingShellConfirmChanged, this,
            &ContentView::scheduleModalPresentedUpdate);
    connect(m_shellPoller, &ShellConfirmPoller::stateChanged, this, &ContentView::scheduleModalPresentedUpdate);

    if (m_appState) {
        connect(m_appState, &AppState::dashboardPresentedChanged, this, &ContentView::updateModalPresented);
        connect(m_appState, &AppState::missionControlPresentedChanged, this, &ContentView::updateModalPresented);
        connect(m_appState, &AppState::missionControlPresentedChanged, m_approvalPrompts, &ApprovalPromptPresenter::sync);
        connect(m_appState, &AppState::kanbanPresentedChanged, m_approvalPrompts, &ApprovalPromptPresenter::sync);
        connect(m_appState, &AppState::kanbanPresentedChanged, this, [this] {
            updateModalPresented();
            m_kanban->handleBoardPresentedChange();
        });
        connect(m_appState, &AppState::toolAdapterTrainingAlertChanged, this, [this] {
            const std::optional<ToolAdapterTrainingAlert> alert = m_appState->toolAdapterTrainingAlert();
            if (!alert)
                return;
            auto* box = new QMessageBox(QMessageBox::NoIcon, alert->title, alert->message, QMessageBox::NoButton, this);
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
            QPointer<AppState> state = m_appState;
            connect(box, &QMessageBox::finished, this, [state] {
                if (state)
                    state->setToolAdapterTrainingAlert(std::nullopt);
            });
            box->show();
        });
    }

    // The board's highlight follows the main chat's coordinator and council state.
    m_kanban = new KanbanHighlightSync({m_appState, m_chatViewModel, m_activity, this, [this] { return currentTabThreadID(); }},
                                       this);

    // The end of a transition re-binds the Results session to the current tab; a turn starting
    // clears the inspector's last-turn summaries, its end re-binds Results; the selected tab's
    // thread moves the services, the inspector and the board's highlight along.
    MainChatFollower::Context follower;
    follower.chat = m_chatViewModel;
    follower.currentTabThreadID = [this] { return currentTabThreadID(); };
    follower.transitionEnded = [this] { m_results->bindResultsSession(); };
    follower.thinkingChanged = [this](bool wasThinking, bool thinking) { handleThinkingChange(wasThinking, thinking); };
    follower.tabChanged = [this](const QString& before, const QString& now) {
        handleCurrentTabChange(before, now);
        m_kanban->follow();
    };
    auto* follow = new MainChatFollower(std::move(follower), this);
    connect(m_tabs, &ConversationTabs::tabsChanged, follow, &MainChatFollower::followTab);
    connect(m_selection, &ConversationSelection::selectionChanged, follow, &MainChatFollower::followTab);

    if (m_bgAgent)
        connect(m_bgAgent, &BackgroundAgentManager::statusChanged, this, &ContentView::mirrorAgentStatus);
    if (SubagentTracker* tracker = RootView::environmentSubagentTracker(this))
        connect(tracker, &SubagentTracker::activeChanged, this, [this, tracker] {
            if (m_appState)
                m_appState->setActiveSubagentCount(int(tracker->active().size()));
        });

    // In-process notifications that ask the window for something.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(KavoNotification::activeModelChanged, this,
                       [this](const Notification&) { m_startup->refreshActiveModelDisplayName(); });
    center.addObserver(KavoNotification::conversationsShouldReload, this, [this](const Notification&) {
        m_listLoader->restart();
    });
    center.addObserver(KavoNotification::idleTickConfigChanged, this,
                       [this](const Notification&) { m_services->refreshIdleTickConfig(); });
    center.addObserver(kOpenMemoryAtlasNotification, this,
                       [this](const Notification& notification) { handleOpenMemoryAtlas(notification.userInfo); });
    center.addObserver(KavoNotification::openKnowledgeLibrary, this,
                       [this](const Notification& notification) { m_workspaces->handleKnowledgeOpenRequest(notification.userInfo); });
    center.addObserver(KavoIntentNotification::quickCaptureFromIntent, this,
                       [this](const Notification& notification) { m_inbox->handleQuickCaptureIntent(notification.userInfo); });
    center.addObserver(KavoNotification::vaultWorkspaceShouldReload, this, [this](const Notification& notification) {
        m_vault->handleVaultWorkspaceShouldReload(notification.userInfo);
    });
    center.addObserver(kOpenActivityPaneNotification, this, [this](const Notification&) {
        if (QWidget* top = window()) {
            top->raise();
            top->activateWindow();
        }
        m_frame->setRightPane(RightPane::activity);
    });

    // The scene phase: coming back refreshes the model name and the idle clock.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) {
            m_services->noteUserActivity();
            m_startup->refreshActiveModelDisplayName();
        }
    });
    // Any window becoming key re-installs the handlers and the command flags.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focused) {
        if (!focused)
            return;
        installStateHubActions();
        refreshMenuCommandState();
    });

    connect(m_backend, &PythonBackend::stateChanged, this, &ContentView::showBackendStatus);
    connect(m_backend, &PythonBackend::lastStderrChanged, this, &ContentView::showBackendStatus);
    showBackendStatus();
}

void ContentView::installLifecycleStateHubActions()
{
    if (!m_appState)
        return;
    QPointer<ContentView> self(this);
    m_appState->onRetryMLXStartup = [self]() -> QCoro::Task<> {
        if (!self)
            co_return;
        QPointer<MLXStartupWatch> watch = self->m_startup->retryMLXStartup(true);
        // Returns once this run has ended.
        if (watch && !watch->isFinished()) {
            CancelToken token;
            co_await token.signal(watch.data(), &MLXStartupWatch::finished);
        }
    };
    m_appState->onShellConfirmationChoice = [self](const QString& choice) {
        if (self && self->m_appState)
            self->m_approvalPrompts->answerMenuChoice(choice, self->m_appState->hasPendingShellConfirmation());
    };
    m_appState->onShowWelcomeTour = [self] {
        if (self)
            self->setShowOnboarding(true);
    };
}

// MARK: appear and disappear

void ContentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        handleBodyAppear();
}

void ContentView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Minimising is not the window going away.
    if (!event->spontaneous())
        handleBodyDisappear();
}

void ContentView::handleBodyAppear()
{
    // A window with the menu bar binds Ctrl+F in its Edit menu; two bindings would cancel out.
    if (window() && window()->findChild<KavoCommands*>(QString(), Qt::FindDirectChildrenOnly))
        m_chatView->setFindShortcutEnabled(false);
    installStateHubActions();
    refreshMenuCommandState();
    m_workspaces->syncWorkspaceForeground();
    m_vault->bindReloadGate();
    if (!m_backend || !m_backend->state().isReady())
        return;
    if (m_didRunReadyBootstrap)
        restartServicesStoppedOnDisappear();
    runReadyBootstrap();
    m_workspaces->voiceWorkspace()->refreshSessionStatus();
}

void ContentView::handleThinkingChange(bool wasThinking, bool thinking)
{
    if (!wasThinking && thinking)
        m_workspaces->memoryInspectorViewModel()->clear();
    else if (wasThinking && !thinking)
        m_results->bindResultsSession();
}

void ContentView::handleBodyDisappear()
{
    m_sidebarStream->stop();
    m_terminalState->stop();
    m_bgThreadListener->stopAll();
    m_activity->stop();
    m_services->stop();
}

void ContentView::restartServicesStoppedOnDisappear()
{
    // A window shown again gets back what its disappearance stopped.
    if (!m_services->restartIfStopped())
        return;
    m_sidebarStream->start();
    syncTerminalStream();
    m_activity->start(m_endpoint);
}

void ContentView::handleCurrentTabChange(const QString& oldThreadID, const QString& newThreadID)
{
    if (!m_backend || !m_backend->state().isReady())
        return;
    m_services->followTabChange();
    // The inspector shows the stored turn of the tab now selected; a switch from or to no thread
    // restores nothing.
    if (!oldThreadID.isEmpty() && !newThreadID.isEmpty() && oldThreadID != newThreadID)
        m_workspaces->memoryInspectorViewModel()->restoreSnapshot(newThreadID, MainChatInfluence::showsTurnInspector());
    installStateHubActions();
}

void ContentView::mirrorAgentStatus()
{
    if (m_appState && m_bgAgent)
        m_appState->bgAgentStatus = BackgroundAgentManager::rawValue(m_bgAgent->status());
}

void ContentView::syncTerminalStream()
{
    if (m_backend && m_backend->state().isReady() && m_frame->rightPane() == RightPane::terminal)
        m_terminalState->start(m_endpoint.data());
    else
        m_terminalState->stop();
}

// MARK: modal presence

void ContentView::updateModalPresented()
{
    if (!m_appState)
        return;
    bool modal = m_showOnboarding || m_showSearchAll || m_showCommandPalette || m_showShortcutCheatSheet
                 || isModalSheet(m_presentedDialog.data());
    if (!modal)
        modal = m_shellPoller->hasPendingPrompt();
    if (!modal)
        modal = m_appState->dashboardPresented() || m_appState->kanbanPresented() || m_appState->missionControlPresented();
    m_appState->isModalPresented = modal;
    refreshMenuCommandState();
}

void ContentView::scheduleModalPresentedUpdate()
{
    if (m_modalUpdateQueued)
        return;
    m_modalUpdateQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_modalUpdateQueued = false;
        updateModalPresented();
    });
}

// MARK: onboarding and the encryption notice

void ContentView::setShowOnboarding(bool show)
{
    if (m_showOnboarding == show)
        return;
    m_showOnboarding = show;
    if (show) {
        QPointer<ContentView> self(this);
        OnboardingView* view = OnboardingView::present(this, m_backend.data(), [self] {
            if (self)
                self->setShowOnboarding(false);
        });
        connect(view, &QDialog::finished, this, [this] { setShowOnboarding(false); });
        m_onboardingSheet = view;
    } else if (m_onboardingSheet) {
        m_onboardingSheet->disconnect(this);
        m_onboardingSheet->close();
    }
    emit showOnboardingChanged();
    if (m_appState)
        m_appState->isOnboardingActive = show;
    updateModalPresented();
    refreshMenuCommandState();
}

// MARK: notifications

void ContentView::handleOpenMemoryAtlas(const QVariantMap& userInfo)
{
    if (!m_appState)
        return;
    const QVariant slug = userInfo.value(QStringLiteral("slug"));
    if (slug.typeId() == QMetaType::QString && !slug.toString().isEmpty())
        m_appState->setMemoryAtlasPendingSelection(slug.toString());
    m_appState->setMemoryAtlasPresented(true);
}

// MARK: backend status

void ContentView::showBackendStatus()
{
    // The workspace column picks the start-up or failure view while the backend is not ready.
    m_frame->refreshWorkspaceContent();
}

void ContentView::copySupportSnippet()
{
    SupportSnippetInputs inputs = SupportSnippetInputs::current(m_backend.data());
    inputs.activeModelName = m_startup->activeModelDisplayName();
    inputs.recentItems = m_activity->recentItems();
    const QString text = supportSnippet(inputs);
    QGuiApplication::clipboard()->clear();
    QGuiApplication::clipboard()->setText(text);
}

// MARK: sheets other areas present

void ContentView::setShowSearchAll(bool show)
{
    if (show) {
        presentSearchAll();
        return;
    }
    m_showSearchAll = false;
    refreshMenuCommandState();
}

void ContentView::setShowShortcutCheatSheet(bool show)
{
    m_showShortcutCheatSheet = show;
    if (show)
        presentShortcutCheatSheet();
    updateModalPresented();
}

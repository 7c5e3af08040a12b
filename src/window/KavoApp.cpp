#include "window/KavoApp.h"

#include "app/AppDelegate.h"
#include "app/AppCommands.h"
#include "app/AppState.h"
#include "app/BackendEndpointCalls.h"
#include "app/BackendStartupNotice.h"
#include "app/BootProgressModel.h"
#include "app/BootWindowController.h"
#include "app/PythonBackend.h"
#include "app/QuitPath.h"
#include "bridge/CalendarService.h"
#include "chat/bubbles/ToolOutputCards.h"
#include "chat/bubbles/ToolOutputServices.h"
#include "chat/composer/ChatAttachmentChipView.h"
#include "chat/composer/QuickLookPreviews.h"
#include "chat/engine/BackgroundAgentManager.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/engine/ToolResultRules.h"
#include "chat/transcript/ChatView.h"
#include "dashboard/DashboardPanelController.h"
#include "design/ApplicationWideFilters.h"
#include "design/KavoLayout.h"
#include "design/ModernCanvasLayout.h"
#include "design/PaperWindowChrome.h"
#include "design/ThemeController.h"
#include "design/ThemePackLoader.h"
#include "design/WindowFrameAutosaveModifier.h"
#include "design/ScreenRoom.h"
#include "design/WindowStaysOnScreen.h"
#include "knowledge/KnowledgeLibraryJobs.h"
#include "knowledge/StudyAttachmentSheet.h"
#include "mesh/MeshActivityViewModel.h"
#include "mesh/MeshFileTransferCoordinator.h"
#include "platform/AccessibleFocusHold.h"
#include "platform/HotkeyManager.h"
#include "platform/ShortcutText.h"
#include "platform/UserDefaults.h"
#include "quickpanel/CompactPanelController.h"
#include "quickpanel/QuickLookPreviewWindow.h"
#include "results/DeliverableLandedCard.h"
#include "settings/EULAAcceptance.h"
#include "settings/SettingsWindowController.h"
#include "settings/XOAuthCallbackRouter.h"
#include "trust/AboutYouWindow.h"
#include "window/AboutKavoView.h"
#include "window/DamagedFilesNotice.h"
#include "window/DialogDataCommandPrompter.h"
#include "window/HotkeyPanelActions.h"
#include "window/KavoCommands.h"
#include "window/KavoURLHandler.h"
#include "window/MainWindowCloseRule.h"
#include "window/MenuBarStatusController.h"
#include "window/NotificationManager.h"
#include "window/RootView.h"
#include "window/ShortcutCheatSheetView.h"

#include <QApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>

#include <utility>

namespace {
constexpr auto kLayoutKey = "kavo_layout_v1";
constexpr auto kScreenContextEnabledKey = "kavo_screen_context_enabled";

// The backend takes far longer to start than anything else here: when the window opens on the
// main content, whose root would start it, it starts before the other services are made.
PythonBackend* startedForMainContent(PythonBackend* backend)
{
    if (RootView::launchScreen() == RootView::Screen::mainContent) {
        CalendarService::shared(); // the launch hands the backend the desktop bridge's address
        backend->start();
    }
    return backend;
}
} // namespace

KavoApp::KavoApp(QObject* parent)
    : QObject(parent)
    , m_appDelegate(new AppDelegate(this))
    , m_backend(startedForMainContent(new PythonBackend(0, this)))
    , m_appState(new AppState(this))
    , m_bgAgent(new BackgroundAgentManager(this))
    , m_hotkeyManager(new HotkeyManager(HotkeyProfile::quickPanel, this))
    , m_dashboardHotkeyManager(new HotkeyManager(HotkeyProfile::dashboard, this))
    , m_screenContextHotkeyManager(new HotkeyManager(HotkeyProfile::screenContext, this))
    , m_themeController(new ThemeController(ThemePackLoader::shared(), this))
    , m_bootProgress(new BootProgressModel({}, {}, true, this))
    , m_updaterController(new Updater(this))
    , m_updaterLaunch(new UpdaterLaunchCoordinator(this))
    , m_settingsWindowController(new SettingsWindowController(
          m_hotkeyManager, m_dashboardHotkeyManager, m_screenContextHotkeyManager,
          PreferencesEnvironment{m_backend, m_appState, m_themeController, m_appState->commands()}, this))
{
    ShortcutText::useSuperKeyName(this);
    ApplicationWideFilters::install();
    m_appDelegate->routeURL = &KavoApp::routeIncomingURL;
    m_appDelegate->reassertHotkeys = &HotkeyManager::refreshAllRegistrations;
    installHotkeyPanelActions();
    m_quitPath = new QuitPath(m_appDelegate, this);
    migrateDefaultLayout(UserDefaults::standard());
    // The chat shows the results' landed-file card and the knowledge study sheet; both plug in
    // before any chat view is built.
    DeliverableLandedCard::plugIntoChat();
    StudyAttachmentSheet::plugIntoChat();
    ToolOutputCards::install(endpointOf(m_backend));
    // The stream's tool results are read with the tool cards' own results readers.
    const ToolOutputServices& toolOutput = ToolOutputServices::standard();
    ToolResultRules::installed() = {toolOutput.inferResultsToolName, toolOutput.resultsFailureText};

    ChatViewModel::replyReadyPoster() = [](const QString& title, const QString& body) {
        NotificationManager::shared().postIfInactive(title, body);
    };
    KnowledgeLibraryJobs::digestCompleteNotifier() = [](const QString& slug, const QString& label, bool ready,
                                                             bool knowledgeInFront) {
        NotificationManager::shared().postKnowledgeDigestComplete(slug, label, ready, knowledgeInFront);
    };
    MeshFileTransferCoordinator::offerNotifier() = [](const QString& sender, const QString& transferID) {
        NotificationManager::shared().postMeshFileOffer(sender, transferID);
    };
    MeshActivityViewModel::connectionRequestNotifier() = [](const QString& requestID, const QString& host,
                                                            const QString& fingerprint, BackendEndpoint* backend) {
        NotificationManager::shared().postMeshConnectionRequest(requestID, host, fingerprint, backend);
    };
    // A backend that had to replace its unreadable database says so once per launch.
    auto* startupNotice = new BackendStartupNotice(endpointOf(m_backend), this);
    startupNotice->present = [this](const QString& title, const QString& text) {
        tellOfBackendDamagedFiles(m_mainWindow, title, text);
    };
    // Whether notifications can be shown is asked again each time the backend is ready.
    connect(m_backend, &PythonBackend::stateChanged, this, [this] {
        if (m_backend->state().isReady())
            NotificationManager::shared().configure();
    });

    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && m_mainWindow)
            handleDidBecomeActive();
    });
    connect(m_appState, &AppState::activeSubagentCountChanged, this,
            [this] { activeSubagentCountChanged(m_appState->activeSubagentCount()); });
    connect(m_appState, &AppState::dashboardPresentedChanged, this,
            [this] { dashboardPresentedChanged(m_appState->dashboardPresented()); });
}

KavoApp::~KavoApp()
{
    delete m_mainWindow;
}

bool KavoApp::migrateDefaultLayout(UserDefaults& defaults)
{
    return ::migrateDefaultLayout(defaults);
}

QString KavoApp::rawLayout()
{
    return UserDefaults::standard().stringValue(kLayoutKey, QStringLiteral("modern"));
}

void KavoApp::routeIncomingURL(const QUrl& url)
{
    if (XOAuthCallbackRouter::shared().handleURL(url))
        return;
    handleKavoURL(url);
}

CompactPanelController* KavoApp::compactPanelController() const
{
    return m_compactPanelController;
}

DashboardPanelController* KavoApp::dashboardPanelController() const
{
    return m_dashboardPanelController;
}

MenuBarStatusController* KavoApp::menuBarController()
{
    if (!m_menuBarController) {
        m_menuBarController = new MenuBarStatusController(this);
        m_menuBarController->onQuit = [quit = QPointer(m_quitPath)] {
            if (quit)
                quit->requestQuit(QStringLiteral("Quit command"));
        };
        m_menuBarController->onShowMainWindow = [this] { presentMainWindow(); };
    }
    return m_menuBarController;
}

namespace {

// The main window's paper chrome follows the theme and the stored layout.
void installMainWindowChrome(QWidget* root, ThemeController* themes)
{
    // The window turns see-through only once the modern canvas is there to paint it.
    auto evaluate = [themes, root] {
        const KavoTheme theme = themes ? themes->theme() : KavoTheme::standard();
        const bool modern = KavoApp::rawLayout() == QLatin1String("modern");
        const bool canvas = modern && root->findChild<ModernCanvasLayout*>();
        return std::tuple{theme.usesSurfaceTokens, modern, canvas, theme.surface.canvas};
    };
    const auto [enabled, modern, translucent, canvas] = evaluate();
    auto* chrome = new PaperWindowChrome(root, enabled, modern, translucent, canvas);
    auto reapply = [chrome, evaluate] {
        const auto [e, m, t, c] = evaluate();
        chrome->update(e, m, t, c);
    };
    if (themes)
        QObject::connect(themes, &ThemeController::themeChanged, chrome, reapply);
    UserDefaults::standard().observe(KavoLayoutStorage::key, chrome, reapply);
}

} // namespace

QWidget* KavoApp::showMainWindow()
{
    if (!m_mainWindow) {
        auto* window = new QMainWindow;
        window->setObjectName("KavoMainWindow");
        window->setWindowTitle(QStringLiteral("Kavo"));
        // Its own size where the screen has room for it.
        window->resize(QSize(1100, 750).boundedTo(ScreenRoom::clientRoom(window)));
        auto* root = new RootView(m_backend, m_appState, m_bgAgent, m_bootProgress, window);
        window->setCentralWidget(root);
        root->setQuitHandler([quit = QPointer(m_quitPath)] {
            if (quit)
                quit->requestQuit(QStringLiteral("Decline and Quit"));
        });
        // Window chrome, then frame saving, both behind the root content.
        installMainWindowChrome(root, m_themeController);
        new WindowFrameAutosaveModifier(QStringLiteral("kavo_main_window_frame_v1"), root, UserDefaults::standard());
        new WindowStaysOnScreen(window);
        new MainWindowCloseRule(
            window, [this] { return m_menuBarController && m_menuBarController->isShownInTray(); },
            [quit = QPointer(m_quitPath)] {
                if (quit)
                    quit->requestQuit(QStringLiteral("main window closed without a tray"));
            });
        // The agreement and the wizard come before the main content installs its About sheet.
        if (!m_appState->commands()->onShowAboutKavo) {
            m_appState->commands()->onShowAboutKavo = [window = QPointer<QWidget>(window)] {
                if (!window)
                    return;
                auto* about = new AboutKavoView(window);
                about->setAttribute(Qt::WA_DeleteOnClose);
                about->open();
            };
        }
        m_mainWindow = window;
        connect(root, &RootView::appeared, this, &KavoApp::wireServicesOnAppear);
        root->appear();
    }
    if (!isMainWindowHiddenForBoot())
        m_mainWindow->show();
    return m_mainWindow;
}

void KavoApp::presentMainWindow()
{
    if (isMainWindowHiddenForBoot()) {
        if (QWidget* panel = BootWindowController::shared().panel(); panel && panel->isVisible()) {
            panel->raise();
            panel->activateWindow();
        }
        return;
    }
    QWidget* window = showMainWindow();
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    window->activateWindow();
    // A question open over it (the quit's) keeps the keys: it comes forward on top.
    if (QWidget* question = QApplication::activeModalWidget(); question && question != window && question->isVisible()) {
        question->raise();
        question->activateWindow();
    }
}

KavoCommands* KavoApp::installMenuCommands(QMainWindow* window)
{
    if (!window)
        return nullptr;
    if (auto* installed = window->findChild<KavoCommands*>(QString(), Qt::FindDirectChildrenOnly))
        return installed;
    auto* prompter = new DialogDataCommandPrompter(window, window);
    auto* commands = new KavoCommands(m_appState, m_bgAgent, m_backend, m_dashboardHotkeyManager, m_updaterController,
                                      prompter, window);
    commands->onShowSettings = [this] { showSettingsWindow(); };
    commands->onQuit = [quit = QPointer(m_quitPath)] {
        if (quit)
            quit->requestQuit(QStringLiteral("Quit command"));
    };
    commands->install(window->menuBar());
    // The Edit menu binds Ctrl+F for the window; a second binding would make the key ambiguous.
    for (ChatView* chat : window->findChildren<ChatView*>())
        chat->setFindShortcutEnabled(false);
    commands->setFocusedAppState(m_appState);
    m_menuCommands = commands;
    return commands;
}

KavoCommands* KavoApp::menuCommands() const
{
    return m_menuCommands;
}

void KavoApp::openMainWindow(std::function<void()> launched)
{
    auto open = [this, launched = std::move(launched)] {
        auto* window = qobject_cast<QMainWindow*>(showMainWindow());
        // Shown inside a turn of the event loop: hidden for the boot at once, before it can paint.
        if (auto* root = qobject_cast<RootView*>(window->centralWidget()))
            root->settleBootChrome();
        installMenuCommands(window);
        QTimer::singleShot(0, this, [this, launched] {
            m_appDelegate->applicationDidFinishLaunching();
            if (launched)
                launched();
        });
    };
    if (m_backend->isFindingInterpreter())
        connect(m_backend, &PythonBackend::interpreterSearchEnded, this, open, Qt::SingleShotConnection);
    else
        open();
}

void KavoApp::showSettingsWindow()
{
    // The window selects its first pane, then its search field takes the keys: a screen reader
    // hears only the field.
    AccessibleFocusHold::untilSettled();
    m_settingsWindowController->showSettingsWindow();
}

void KavoApp::wireServicesOnAppear()
{
    CalendarService::shared(); // the bridge server exists before anything reaches for it
    m_appDelegate->backend = m_backend;
    m_appDelegate->appState = m_appState;
    m_appState->backend = m_backend;
    m_bgAgent->setBackend(m_backend);

    aboutYouBackend = m_backend;
    aboutYouThemeController = m_themeController;

    installPanelsAndHotkeys();

    menuBarController()->install(m_appState);
    menuBarController()->update(m_appState->activeSubagentCount());

    m_updaterLaunch->setController(m_updaterController);
    BootWindowController::shared().setOnMainWindowRevealed([this] { onMainWindowRevealed(m_updaterLaunch); });

    m_updaterLoops.emplace_back();
    m_updaterLoops.back().start([this](CancelToken token) { return runUpdaterLaunchLoop(token); });

    m_servicesWired = true;
    QTimer::singleShot(0, this, [this] { tellOfDamagedFiles(m_mainWindow); });
    const QList<std::function<void()>> held = std::exchange(m_heldUntilWired, {});
    for (const std::function<void()>& action : held)
        QTimer::singleShot(0, this, action);
}

void KavoApp::whenObserversReady(std::function<void()> action)
{
    if (m_servicesWired)
        QTimer::singleShot(0, this, action);
    else
        m_heldUntilWired.append(std::move(action));
}

void KavoApp::installPanelsAndHotkeys()
{
    hotkeyTargetAppState = m_appState;
    ChatAttachmentChipView::setServices(QuickLookPreviews::chipServices());
    QuickLookPreviews::shared().setWindowPresenter(&QuickLookPreviewWindow::showShared);
    if (!m_compactPanelController)
        m_compactPanelController = new CompactPanelController(m_backend, m_themeController, m_appState, this);
    if (!m_dashboardPanelController)
        m_dashboardPanelController =
            new DashboardPanelController(m_backend, m_themeController, m_appState, m_dashboardHotkeyManager, this);

    CompactPanelController* quick = m_compactPanelController;
    hotkeyTargetQuickPanel = quick;
    m_appState->commands()->onOpenQuickPanel = [this, quick = QPointer(quick)] { toggleQuickPanel(quick); };
    menuBarController()->onShowQuickPanel = [quick = QPointer(quick)] {
        if (quick)
            quick->bringPanelForward();
    };

    DashboardPanelController* dashboard = m_dashboardPanelController;
    hotkeyTargetDashboardPanel = dashboard;
    m_appState->commands()->onToggleDashboard = [this, dashboard = QPointer(dashboard)] { toggleDashboardPanel(dashboard); };

    m_appState->commands()->onShowShortcutCheatSheet = [this] {
        if (m_mainWindow)
            ShortcutCheatSheetView::present(m_mainWindow);
    };
    m_appState->commands()->onToggleKanban = [appState = QPointer(m_appState)] {
        if (appState)
            appState->toggleKanban();
    };
    m_dashboardHotkeyManager->shouldDeferTrigger = [appState = QPointer(m_appState)] {
        return appState && appState->hasPendingShellConfirmation();
    };

    m_hotkeyManager->start();
    m_dashboardHotkeyManager->start();
    m_screenContextHotkeyManager->unregister();
    if (UserDefaults::standard().boolValue(kScreenContextEnabledKey))
        m_screenContextHotkeyManager->start();
}

void KavoApp::toggleQuickPanel(CompactPanelController* controller)
{
    if (controller)
        controller->toggle();
}

void KavoApp::toggleDashboardPanel(DashboardPanelController* controller)
{
    if (!controller || m_appState->hasPendingShellConfirmation())
        return;
    controller->toggle();
}

bool KavoApp::shouldDeferDashboardHotkey() const
{
    return m_appState && m_appState->hasPendingShellConfirmation();
}

void KavoApp::handleDidBecomeActive()
{
    installPanelsAndHotkeys();
    QList<HotkeyManager*> managers{m_hotkeyManager, m_dashboardHotkeyManager};
    if (UserDefaults::standard().boolValue(kScreenContextEnabledKey))
        managers << m_screenContextHotkeyManager;
    for (HotkeyManager* manager : managers)
        manager->refreshIfStarted();
    m_bgAgent->refresh();
}

void KavoApp::activeSubagentCountChanged(int count)
{
    menuBarController()->update(count);
}

void KavoApp::dashboardPresentedChanged(bool presented)
{
    if (!presented && m_dashboardPanelController && m_dashboardPanelController->isPanelVisible())
        m_dashboardPanelController->hidePanel();
}

void KavoApp::onMainWindowRevealed(UpdaterLaunchCoordinator* coordinator)
{
    QPointer<UpdaterLaunchCoordinator> target(coordinator);
    m_revealedTask.start([target](CancelToken token) -> QCoro::Task<> {
        co_await token.sleep(std::chrono::milliseconds(0)); // one yield
        co_await token.sleep(std::chrono::milliseconds(16));
        if (target)
            target->startIfNeeded(QStringLiteral("chat-on-screen"));
    });
}

QCoro::Task<> KavoApp::runUpdaterLaunchLoop(CancelToken token)
{
    const QDateTime loopStart = QDateTime::currentDateTimeUtc();
    while (!m_updaterLaunch->started()) {
        if (EULAAcceptance::isCurrentVersionAccepted()) {
            const qint64 elapsed = loopStart.secsTo(QDateTime::currentDateTimeUtc());
            const auto& boot = BootWindowController::shared();
            if (!boot.lastHideMain() && !boot.lastShowPanel()) {
                m_updaterLaunch->startIfNeeded(QStringLiteral("chat-on-screen"));
                co_return;
            }
            if (elapsed >= updaterBootFallback.count()) {
                m_updaterLaunch->startIfNeeded(QStringLiteral("boot-fallback"));
                co_return;
            }
        }
        co_await token.sleep(updaterLoopPeriod);
    }
}

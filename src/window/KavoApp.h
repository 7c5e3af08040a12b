#pragma once

#include "app/UpdaterLaunchCoordinator.h"
#include "platform/OwnedTask.h"
#include "platform/Updater.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <functional>
#include <list>

class AppDelegate;
class AppState;
class BackgroundAgentManager;
class BootProgressModel;
class CompactPanelController;
class DashboardPanelController;
class HotkeyManager;
class KavoCommands;
class MenuBarStatusController;
class PythonBackend;
class QuitPath;
class SettingsWindowController;
class ThemeController;
class UserDefaults;
class QMainWindow;

// The application object: owns the long-lived shared objects for the life of the process,
// builds the main window and the settings window, and wires the shared objects together
// when the main window first appears.
class KavoApp : public QObject
{
    Q_OBJECT
public:
    explicit KavoApp(QObject* parent = nullptr);
    ~KavoApp() override;

    static bool migrateDefaultLayout(UserDefaults& defaults);
    // Incoming URLs from any window or from a second launch: the X sign-in callback first.
    static void routeIncomingURL(const QUrl& url);

    AppDelegate* appDelegate() const { return m_appDelegate; }
    PythonBackend* backend() const { return m_backend; }
    AppState* appState() const { return m_appState; }
    BackgroundAgentManager* bgAgent() const { return m_bgAgent; }
    HotkeyManager* hotkeyManager() const { return m_hotkeyManager; }
    HotkeyManager* dashboardHotkeyManager() const { return m_dashboardHotkeyManager; }
    HotkeyManager* screenContextHotkeyManager() const { return m_screenContextHotkeyManager; }
    ThemeController* themeController() const { return m_themeController; }
    BootProgressModel* bootProgress() const { return m_bootProgress; }
    CompactPanelController* compactPanelController() const;
    DashboardPanelController* dashboardPanelController() const;
    MenuBarStatusController* menuBarController();
    Updater* updaterController() const { return m_updaterController; }
    UpdaterLaunchCoordinator* updaterLaunch() const { return m_updaterLaunch; }
    // Every way of ending the application goes through it; the delegate's termination runs once.
    QuitPath* quitPath() const { return m_quitPath; }

    // The stored window layout, "modern" when missing.
    static QString rawLayout();

    // Windows. The main window's root runs the hand-over when it first appears.
    QWidget* showMainWindow();
    // Brings Kavo forward where the user can see it: the main window shown, restored and raised
    // (on whichever screen it stands: agreement, wizard or chat), or the boot panel while start-up
    // keeps the main window hidden. A second launch without a request and the tray's "Show Kavo"
    // come here.
    void presentMainWindow();
    void showSettingsWindow();
    QWidget* mainWindow() const { return m_mainWindow; }
    // Fills the window's menu bar with the application's commands; the window publishes the
    // application's state hub to them. Once per window.
    KavoCommands* installMenuCommands(QMainWindow* window);
    KavoCommands* menuCommands() const;
    // The launch: the main window shown with its menus, then at the next turn the delegate's
    // finished launching and `launched`. A backend this object started is launched first, since
    // its start is the longer wait and its launch waits for the main thread.
    void openMainWindow(std::function<void()> launched = {});

    // Hand-over and the handlers of the main window's root.
    void wireServicesOnAppear();
    void installPanelsAndHotkeys();
    void toggleQuickPanel(CompactPanelController* controller);
    void toggleDashboardPanel(DashboardPanelController* controller);
    bool shouldDeferDashboardHotkey() const;
    void handleDidBecomeActive();
    void activeSubagentCountChanged(int count);
    void dashboardPresentedChanged(bool presented);
    void onMainWindowRevealed(UpdaterLaunchCoordinator* coordinator);

    // Runs `action` on a later turn of the event loop once the shared services are wired (the
    // observers of the launch requests exist); until then it is held, in order.
    void whenObserversReady(std::function<void()> action);

    // The update loop's period and start-up fallback; shortened only by tests.
    std::chrono::milliseconds updaterLoopPeriod{1000};
    std::chrono::seconds updaterBootFallback{300};

private:
    QCoro::Task<> runUpdaterLaunchLoop(CancelToken token);

    AppDelegate* m_appDelegate;
    PythonBackend* m_backend;
    AppState* m_appState;
    BackgroundAgentManager* m_bgAgent;
    HotkeyManager* m_hotkeyManager;
    HotkeyManager* m_dashboardHotkeyManager;
    HotkeyManager* m_screenContextHotkeyManager;
    ThemeController* m_themeController;
    BootProgressModel* m_bootProgress;
    QPointer<CompactPanelController> m_compactPanelController;
    QPointer<DashboardPanelController> m_dashboardPanelController;
    MenuBarStatusController* m_menuBarController = nullptr;
    Updater* m_updaterController;
    UpdaterLaunchCoordinator* m_updaterLaunch;
    SettingsWindowController* m_settingsWindowController;
    QuitPath* m_quitPath = nullptr;

    QPointer<QWidget> m_mainWindow;
    QPointer<KavoCommands> m_menuCommands;
    bool m_servicesWired = false;
    QList<std::function<void()>> m_heldUntilWired;
    std::list<OwnedTask> m_updaterLoops;
    OwnedTask m_revealedTask;
    OwnedTask m_refreshTask;
};

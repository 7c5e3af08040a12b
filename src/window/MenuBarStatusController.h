#pragma once

#include <QColor>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AppState;
class QMenu;
class QSystemTrayIcon;

// The tray item with the brain symbol. Left click opens the quick panel; the context menu
// offers the main window first (the desktop has no other way back to a closed window), then the
// quick panel, Mission Control and Quit. Absent where the desktop has no tray.
class MenuBarStatusController : public QObject
{
    Q_OBJECT
public:
    explicit MenuBarStatusController(QObject* parent = nullptr);
    ~MenuBarStatusController() override;

    void install(AppState* appState);
    void update(int count);

    bool isInstalled() const { return m_statusItem != nullptr; }
    // Whether the item stands in a tray now (a tray may go away after the item was installed).
    bool isShownInTray() const;
    QString toolTip() const;
    QString symbolName() const { return m_symbol; }

    static QString toolTipForCount(int count);
    // The tray's glyph: in the colour the tray asks for when it names one, else light with a dark
    // rim, which reads on a light panel and a dark one alike.
    // It carries the name of the installed icon that shows the same glyph (`trayIconName`) when the
    // icon theme has it, which a StatusNotifierItem tray draws at its own scale.
    static QIcon trayIcon(const QString& symbol, const std::optional<QColor>& panelInk);
    static QString trayIconName(const QString& symbol);

    // The item's activation: a plain (left) click opens the quick panel; the context menu opens
    // by itself on a right click.
    void statusItemClicked(int activationReason);
    // The main window, shown and raised; the plain click's quick-panel toggle (when its action is
    // installed) then the quick-panel activity; Mission Control; Quit through the application's
    // quit path.
    void showMainWindow();
    void openQuickPanel();
    // The menu's "Open Quick Panel": shows the panel, or brings it forward with the keys when it
    // is shown already (never hides it: what is typed next is meant for it).
    void openQuickPanelFromMenu();
    void openMissionControl();
    void quitApp();
    QMenu* menu() const { return m_menu.get(); }

    // The normal quit path (the backend is shut down on the way); installed by the application.
    std::function<void()> onQuit;
    // Shows and raises the main window; installed by the application.
    std::function<void()> onShowMainWindow;
    // Shows the quick panel with the keys, whether or not it is up; installed by the application.
    std::function<void()> onShowQuickPanel;

    static QString showMainWindowTitle();

private:

    QPointer<AppState> m_appState;
    std::unique_ptr<QSystemTrayIcon> m_statusItem;
    std::unique_ptr<QMenu> m_menu;
    QString m_symbol;
};

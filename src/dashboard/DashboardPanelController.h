#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class AppState;
class HotkeyManager;
class PythonBackend;
class ThemeController;

// Controller of the floating dashboard panel. The panel is built on first show.
class DashboardPanelController : public QObject
{
    Q_OBJECT
public:
    DashboardPanelController(PythonBackend* backend, ThemeController* themeController, AppState* appState,
                             HotkeyManager* hotkeyManager, QObject* parent = nullptr);
    ~DashboardPanelController() override;

    QWidget* panel() const { return m_panel; }
    bool isPanelVisible() const { return m_panel && m_panel->isVisible(); }
    void showPanel();
    void hidePanel();
    void toggle();

private:
    QPointer<PythonBackend> m_backend;
    QPointer<ThemeController> m_themeController;
    QPointer<AppState> m_appState;
    QPointer<HotkeyManager> m_hotkeyManager;
    QPointer<QWidget> m_panel;
};

#pragma once

#include "design/FloatingPanelController.h"

#include <QPointer>

class AppState;
class HotkeyManager;
class PythonBackend;
class ThemeController;

// Controller of the floating dashboard panel.
class DashboardPanelController : public FloatingPanelController
{
    Q_OBJECT
public:
    DashboardPanelController(PythonBackend* backend, ThemeController* themeController, AppState* appState,
                             HotkeyManager* hotkeyManager, QObject* parent = nullptr);

protected:
    QWidget* buildPanel() override;

private:
    QPointer<PythonBackend> m_backend;
    QPointer<ThemeController> m_themeController;
    QPointer<AppState> m_appState;
    QPointer<HotkeyManager> m_hotkeyManager;
};

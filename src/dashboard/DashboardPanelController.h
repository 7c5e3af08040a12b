#pragma once

#include "design/FloatingPanelController.h"

#include <QPointer>

class AppState;
class BackendEndpoint;
class CompactDashboardView;
class DashboardViewModel;
class HotkeyManager;
class PythonBackend;
class ThemeController;

// Controller of the floating dashboard panel: a borderless tool window kept above other
// windows and shown without activating Kavo, fitted to the screen and to its content. Escape,
// the close button or the hot key hide it; hiding stops the tiles' refreshes.
class DashboardPanelController : public FloatingPanelController
{
    Q_OBJECT
public:
    DashboardPanelController(PythonBackend* backend, ThemeController* themeController, AppState* appState,
                             HotkeyManager* hotkeyManager, QObject* parent = nullptr);
    // A dashboard over any request endpoint (tests).
    DashboardPanelController(BackendEndpoint* endpoint, HotkeyManager* hotkeyManager, QObject* parent = nullptr);

    DashboardViewModel* viewModel() const { return m_viewModel; }
    CompactDashboardView* dashboardView() const { return m_view; }

    // Fits a content height to the screen's visible height (at least 240 points).
    static int fittedPanelHeight(int contentHeight, int visibleScreenHeight);

protected:
    QWidget* buildPanel() override;
    void panelWillShow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitToContent(int contentHeight);

    QPointer<PythonBackend> m_backend;
    QPointer<ThemeController> m_themeController;
    QPointer<AppState> m_appState;
    QPointer<HotkeyManager> m_hotkeyManager;
    QPointer<BackendEndpoint> m_endpoint;
    DashboardViewModel* m_viewModel = nullptr;
    CompactDashboardView* m_view = nullptr; // owned by the panel window
};

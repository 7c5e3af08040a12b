#include "dashboard/DashboardPanelController.h"
#include "app/AppState.h"
#include "app/PythonBackend.h"
#include "design/ThemeController.h"
#include "window/HotkeyManager.h"

#include <QLabel>
#include <QVBoxLayout>

DashboardPanelController::DashboardPanelController(PythonBackend* backend, ThemeController* themeController,
                                                   AppState* appState, HotkeyManager* hotkeyManager, QObject* parent)
    : QObject(parent)
    , m_backend(backend)
    , m_themeController(themeController)
    , m_appState(appState)
    , m_hotkeyManager(hotkeyManager)
{
}

DashboardPanelController::~DashboardPanelController()
{
    delete m_panel;
}

void DashboardPanelController::showPanel()
{
    if (!m_panel) {
        auto* panel = new QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
        panel->setObjectName("DashboardPanel");
        panel->setWindowTitle(tr("Dashboard"));
        panel->resize(720, 480);
        auto* layout = new QVBoxLayout(panel);
        layout->addWidget(new QLabel(tr("Dashboard"), panel));
        layout->addStretch();
        m_panel = panel;
    }
    m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();
}

void DashboardPanelController::hidePanel()
{
    if (m_panel)
        m_panel->hide();
}

void DashboardPanelController::toggle()
{
    if (isPanelVisible())
        hidePanel();
    else
        showPanel();
}

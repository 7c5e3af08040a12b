#include "dashboard/DashboardPanelController.h"

#include "app/AppState.h"
#include "app/PythonBackend.h"
#include "design/ThemeController.h"
#include "window/HotkeyManager.h"

#include <QLabel>
#include <QVBoxLayout>

DashboardPanelController::DashboardPanelController(PythonBackend* backend, ThemeController* themeController,
                                                   AppState* appState, HotkeyManager* hotkeyManager, QObject* parent)
    : FloatingPanelController(parent)
    , m_backend(backend)
    , m_themeController(themeController)
    , m_appState(appState)
    , m_hotkeyManager(hotkeyManager)
{
}

QWidget* DashboardPanelController::buildPanel()
{
    QWidget* panel = makePanelWindow(QStringLiteral("DashboardPanel"), tr("Dashboard"), QSize(720, 480));
    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(new QLabel(tr("Dashboard"), panel));
    layout->addStretch();
    return panel;
}

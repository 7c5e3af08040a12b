#include "quickpanel/CompactPanelController.h"
#include "app/AppState.h"
#include "app/PythonBackend.h"
#include "design/ThemeController.h"
#include "window/HotkeyManager.h"

#include <QLineEdit>
#include <QVBoxLayout>

CompactPanelController::CompactPanelController(PythonBackend* backend, ThemeController* themeController,
                                               AppState* appState, QObject* parent)
    : QObject(parent)
    , m_backend(backend)
    , m_themeController(themeController)
    , m_appState(appState)
{
}

CompactPanelController::~CompactPanelController()
{
    delete m_panel;
}

void CompactPanelController::showPanel()
{
    if (!m_panel) {
        // A floating tool window kept above other windows.
        auto* panel = new QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
        panel->setObjectName("QuickPanel");
        panel->setWindowTitle(tr("Quick Panel"));
        panel->resize(560, 120);
        auto* layout = new QVBoxLayout(panel);
        auto* input = new QLineEdit(panel);
        input->setObjectName("QuickPanelInput");
        input->setPlaceholderText(tr("Ask Kavo…"));
        layout->addWidget(input);
        panel->setFocusProxy(input);
        m_panel = panel;
    }
    m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();
    m_panel->setFocus();
}

void CompactPanelController::hidePanel()
{
    if (m_panel)
        m_panel->hide();
}

void CompactPanelController::toggle()
{
    if (isPanelVisible())
        hidePanel();
    else
        showPanel();
}

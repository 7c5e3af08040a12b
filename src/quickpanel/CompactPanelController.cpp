#include "quickpanel/CompactPanelController.h"

#include "app/AppState.h"
#include "app/PythonBackend.h"
#include "design/ThemeController.h"

#include <QLineEdit>
#include <QVBoxLayout>

CompactPanelController::CompactPanelController(PythonBackend* backend, ThemeController* themeController,
                                               AppState* appState, QObject* parent)
    : FloatingPanelController(parent)
    , m_backend(backend)
    , m_themeController(themeController)
    , m_appState(appState)
{
}

QWidget* CompactPanelController::buildPanel()
{
    QWidget* panel = makePanelWindow(QStringLiteral("QuickPanel"), tr("Quick Panel"), QSize(560, 120));
    auto* layout = new QVBoxLayout(panel);
    auto* input = new QLineEdit(panel);
    input->setObjectName("QuickPanelInput");
    input->setPlaceholderText(tr("Ask Kavo…"));
    layout->addWidget(input);
    panel->setFocusProxy(input);
    return panel;
}

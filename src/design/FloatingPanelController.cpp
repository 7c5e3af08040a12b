#include "design/FloatingPanelController.h"

#include "platform/AccessibleRole.h"
#include "platform/FloatingPanelHints.h"

FloatingPanelController::~FloatingPanelController()
{
    delete m_panel;
}

QWidget* FloatingPanelController::makePanelWindow(const QString& objectName, const QString& title, QSize size)
{
    auto* panel = new QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
    panel->setObjectName(objectName);
    panel->setWindowTitle(title);
    // A plain widget made a window: heard as one, by its title.
    AccessibleRole::showAs(panel, QAccessible::Window);
    panel->resize(size);
    return panel;
}

void FloatingPanelController::showPanel()
{
    if (!m_panel)
        m_panel = buildPanel();
    panelWillShow();
    FloatingPanelHints::apply(m_panel);
    m_panel->show();
    m_panel->raise();
    // A panel shown without activation leaves the active application where it is.
    if (m_panel->testAttribute(Qt::WA_ShowWithoutActivating))
        return;
    m_panel->activateWindow();
    m_panel->setFocus();
}

void FloatingPanelController::hidePanel()
{
    if (m_panel)
        m_panel->hide();
}

void FloatingPanelController::toggle()
{
    if (isPanelVisible())
        hidePanel();
    else
        showPanel();
}

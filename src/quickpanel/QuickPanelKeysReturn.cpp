#include "quickpanel/QuickPanelKeysReturn.h"

#include "app/ModalDialogs.h"

#include <QApplication>
#include <QWidget>

#include <utility>

void QuickPanelKeysReturn::remember(const QWidget* panel)
{
    QWidget* window = QApplication::activeWindow();
    if (window == panel)
        return;
    m_window = window;
    QWidget* control = window ? QApplication::focusWidget() : nullptr;
    m_control = control && control->window() == window ? control : nullptr;
}

void QuickPanelKeysReturn::giveBack(bool panelHadKeys)
{
    const QPointer<QWidget> window = std::exchange(m_window, nullptr);
    const QPointer<QWidget> control = std::exchange(m_control, nullptr);
    if (!panelHadKeys || !window || !window->isVisible() || window->isMinimized())
        return;
    returnKeysToWindow(window);
    if (control && control->isVisible() && control->isEnabled() && control->window() == window)
        control->setFocus(Qt::ActiveWindowFocusReason);
}

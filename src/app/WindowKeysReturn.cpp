#include "app/WindowKeysReturn.h"

#include "app/ModalDialogs.h"

#include <QApplication>
#include <QWidget>

#include <utility>

void WindowKeysReturn::remember(const QWidget* taker)
{
    QWidget* window = QApplication::activeWindow();
    if (window == taker)
        return;
    m_window = window;
    QWidget* control = window ? QApplication::focusWidget() : nullptr;
    m_control = control && control->window() == window ? control : nullptr;
}

void WindowKeysReturn::giveBack(bool takerHadKeys)
{
    const QPointer<QWidget> window = std::exchange(m_window, nullptr);
    const QPointer<QWidget> control = std::exchange(m_control, nullptr);
    if (!takerHadKeys || !window || !window->isVisible() || window->isMinimized())
        return;
    // Named first, while the window is not active yet, the control is the one it gives the keys to
    // as it is: else it hands them to its first Tab stop, heard before they move on.
    if (control && control->isVisible() && control->isEnabled() && control->window() == window)
        control->setFocus(Qt::ActiveWindowFocusReason);
    returnKeysToWindow(window);
}

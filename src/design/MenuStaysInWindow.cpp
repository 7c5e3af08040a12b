#include "design/MenuStaysInWindow.h"

#include "design/PopupPlacement.h"

#include <QEvent>
#include <QMenu>
#include <QWidget>

void MenuStaysInWindow::install(QMenu* menu, QWidget* button)
{
    if (menu && button)
        new MenuStaysInWindow(menu, button);
}

MenuStaysInWindow::MenuStaysInWindow(QMenu* menu, QWidget* button)
    : QObject(menu), m_menu(menu), m_button(button)
{
    menu->installEventFilter(this);
}

bool MenuStaysInWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Placed as it is about to show, after the button put it at its own corner.
    if (watched != m_menu || event->type() != QEvent::Show || !m_button || !m_button->isVisible())
        return QObject::eventFilter(watched, event);
    m_menu->move(PopupPlacement::under(m_button, m_menu->size(), PopupAlignment::leading));
    return QObject::eventFilter(watched, event);
}

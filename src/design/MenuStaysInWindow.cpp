#include "design/MenuStaysInWindow.h"

#include <QEvent>
#include <QMenu>
#include <QScreen>
#include <QWidget>

#include <algorithm>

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
    const QRect anchor(m_button->mapToGlobal(QPoint(0, 0)), m_button->size());
    QRect room = m_button->window()->frameGeometry();
    if (const QScreen* screen = m_button->screen())
        room = room.intersected(screen->availableGeometry());
    const QSize size = m_menu->size();
    const bool leftToRight = m_button->layoutDirection() == Qt::LeftToRight;
    int x = leftToRight ? anchor.left() : anchor.right() + 1 - size.width();
    if (leftToRight && x + size.width() > room.right() + 1)
        x = anchor.right() + 1 - size.width();
    else if (!leftToRight && x < room.left())
        x = anchor.left();
    x = std::max(room.left(), std::min(x, room.right() + 1 - size.width()));
    int y = anchor.bottom() + 1;
    if (y + size.height() > room.bottom() + 1 && anchor.top() - size.height() >= room.top())
        y = anchor.top() - size.height();
    m_menu->move(x, y);
    return QObject::eventFilter(watched, event);
}

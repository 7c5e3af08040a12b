#include "design/MenuOpenedByKey.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QWidget>

void MenuOpenedByKey::install(QMenu* menu, QWidget* button)
{
    if (menu && button)
        new MenuOpenedByKey(menu, button);
}

MenuOpenedByKey::MenuOpenedByKey(QMenu* menu, QWidget* button) : QObject(menu), m_menu(menu), m_button(button)
{
    button->installEventFilter(this);
    menu->installEventFilter(this);
    // The button may go before its menu.
    connect(button, &QObject::destroyed, this, [this] { m_button = nullptr; });
}

void MenuOpenedByKey::startOnFirstEntry(QMenu* menu)
{
    // One already standing on an entry stays there (and is not heard again).
    if (!menu || menu->activeAction())
        return;
    for (QAction* action : menu->actions()) {
        if (action->isVisible() && action->isEnabled() && !action->isSeparator()) {
            menu->setActiveAction(action);
            return;
        }
    }
}

bool MenuOpenedByKey::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == m_button) {
        // A pointer press opens the menu from inside its own handling. Keys are not watched
        // here: Return presses the button from the application's filter, before the button
        // sees the key.
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)
            m_byPointer = true;
    } else if (watched == m_menu && type == QEvent::Show) {
        if (!m_byPointer && !m_menu->activeAction())
            startOnFirstEntry(m_menu);
    } else if (watched == m_menu && type == QEvent::Hide) {
        m_byPointer = false;
    }
    return QObject::eventFilter(watched, event);
}

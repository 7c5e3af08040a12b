#include "design/MenuButtonKeys.h"

#include <QEvent>
#include <QKeyEvent>
#include <QToolButton>

void MenuButtonKeys::attach(QToolButton* button)
{
    if (!button || button->findChild<MenuButtonKeys*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    button->installEventFilter(new MenuButtonKeys(button));
}

bool MenuButtonKeys::eventFilter(QObject* watched, QEvent* event)
{
    auto* button = qobject_cast<QToolButton*>(watched);
    if (!button || !button->menu() || !button->isEnabled())
        return QObject::eventFilter(watched, event);
    bool opens = event->type() == QEvent::ContextMenu;
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        opens = (key->key() == Qt::Key_Down && modifiers == Qt::AltModifier)
            || (key->key() == Qt::Key_F4 && modifiers == Qt::NoModifier)
            || (key->key() == Qt::Key_Menu && modifiers == Qt::NoModifier);
    }
    if (!opens)
        return QObject::eventFilter(watched, event);
    button->showMenu();
    return true;
}

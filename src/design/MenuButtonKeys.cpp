#include "design/MenuButtonKeys.h"

#include "platform/AccessibleRole.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaObject>
#include <QPointer>
#include <QToolButton>
#include <QVariant>

namespace {

const char* const kMenuButtonMenuOpenProperty = "kavoMenuButtonMenuOpen";

} // namespace

void MenuButtonKeys::attach(QToolButton* button)
{
    if (!button || button->findChild<MenuButtonKeys*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    button->installEventFilter(new MenuButtonKeys(button));
    // A screen reader hears that the button has a menu, and whether it is open.
    QPointer<QToolButton> held(button);
    AccessibleRole::showAsMenuButton(
        button, [held] { return held && held->property(kMenuButtonMenuOpenProperty).toBool(); },
        [held] {
            if (held && held->isEnabled())
                held->click();
        },
        [held] {
            // Afterwards: the menu runs a loop of its own, and the reader's call waits for none.
            if (held && held->isEnabled() && held->menu())
                QMetaObject::invokeMethod(held.data(), &QToolButton::showMenu, Qt::QueuedConnection);
        });
    if (QMenu* menu = button->menu()) {
        // Told as the menu comes and goes; it is still shown while it says it will hide.
        const auto menuOpen = [button](bool open) {
            button->setProperty(kMenuButtonMenuOpenProperty, open);
            AccessibleRole::tellExpandedChanged(button);
        };
        QObject::connect(menu, &QMenu::aboutToShow, button, [menuOpen] { menuOpen(true); });
        QObject::connect(menu, &QMenu::aboutToHide, button, [menuOpen] { menuOpen(false); });
    }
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

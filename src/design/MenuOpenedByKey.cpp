#include "design/MenuOpenedByKey.h"

#include <QAccessible>
#include <QAccessibleEvent>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace {

// The menu of the button holding the keys, when that is the menu: a button's menu opens only
// from its own press, so the keys pressed it unless a mouse button is down.
bool menuOpenedFromTheFocusedButton(const QMenu* menu)
{
    QWidget* focus = QApplication::focusWidget();
    const QMenu* own = nullptr;
    if (const auto* tool = qobject_cast<QToolButton*>(focus))
        own = tool->menu();
    else if (const auto* push = qobject_cast<QPushButton*>(focus))
        own = push->menu();
    return own == menu && QGuiApplication::mouseButtons() == Qt::NoButton;
}

bool hasOwnMenu(const QObject* object)
{
    if (const auto* tool = qobject_cast<const QToolButton*>(object))
        return tool->menu();
    if (const auto* push = qobject_cast<const QPushButton*>(object))
        return push->menu();
    return false;
}

// The last menu has closed and handed the keys back to the button that kept them all along: Qt
// tells nothing of the focus it never moved.
bool keysBackFromAMenu(QObject* watched, QEvent* event)
{
    return event->type() == QEvent::FocusIn && static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason
        && !QApplication::activePopupWidget() && watched == QApplication::focusWidget() && hasOwnMenu(watched);
}

} // namespace

void MenuOpenedByKey::install()
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!qobject_cast<QApplication*>(application)
        || application->findChild<MenuOpenedByKey*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    application->installEventFilter(new MenuOpenedByKey(application));
}

void MenuOpenedByKey::startOnFirstEntry(QMenu* menu)
{
    // One already standing on an entry stays there (and is not heard again).
    if (!menu || menu->activeAction())
        return;
    for (QAction* action : menu->actions()) {
        if (!action->isVisible() || !action->isEnabled() || action->isSeparator())
            continue;
        menu->setActiveAction(action);
        // Highlighted as the menu opens, the entry is told of before the menu holds the keys,
        // and a screen reader does not hear it: it is told again once the menu is open.
        QPointer<QAction> entry(action);
        QTimer::singleShot(0, menu, [menu, entry] {
            if (!entry || !menu->isVisible() || menu->activeAction() != entry)
                return;
            QAccessibleEvent focus(menu, QAccessible::Focus);
            focus.setChild(int(menu->actions().indexOf(entry.data())));
            QAccessible::updateAccessibility(&focus);
        });
        return;
    }
}

bool MenuOpenedByKey::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show) {
        if (auto* menu = qobject_cast<QMenu*>(watched); menu && menuOpenedFromTheFocusedButton(menu))
            startOnFirstEntry(menu);
    }
    // Asked last: asking whether a screen reader listens starts the desktop's bridge.
    if (keysBackFromAMenu(watched, event) && QAccessible::isActive()) {
        QAccessibleEvent focus(watched, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
    return QObject::eventFilter(watched, event);
}

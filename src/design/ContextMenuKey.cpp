#include "design/ContextMenuKey.h"

#include "design/MenuOpenedByKey.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <QRect>
#include <QWidget>

void ContextMenuKey::install()
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!qobject_cast<QApplication*>(application)
        || application->findChild<ContextMenuKey*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    application->installEventFilter(new ContextMenuKey(application));
}

bool ContextMenuKey::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ContextMenu && watched->isWidgetType()
        && static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
        if (!m_menuAskedByKeys)
            QTimer::singleShot(0, this, [this] { m_menuAskedByKeys = false; });
        m_menuAskedByKeys = true;
        return QObject::eventFilter(watched, event);
    }
    if (event->type() == QEvent::Show && m_menuAskedByKeys) {
        if (auto* menu = qobject_cast<QMenu*>(watched)) {
            m_menuAskedByKeys = false;
            MenuOpenedByKey::startOnFirstEntry(menu);
        }
        return QObject::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_F10 || (key->modifiers() & ~Qt::KeypadModifier) != Qt::ShiftModifier)
        return QObject::eventFilter(watched, event);
    // The key reaches each widget up the chain in turn; only the one it was sent to answers it.
    QWidget* target = QApplication::focusWidget();
    if (!target || target != watched || !target->isEnabled())
        return QObject::eventFilter(watched, event);
    if (key->isAutoRepeat())
        return true;
    // Where the Menu key's event points: the caret of a text, else the middle of the control.
    const QPoint at = target->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, target->mapToGlobal(at), key->modifiers());
    QApplication::sendEvent(target, &menu);
    return menu.isAccepted();
}

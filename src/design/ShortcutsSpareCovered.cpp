#include "design/ShortcutsSpareCovered.h"

#include "platform/AccessibleCover.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPointer>
#include <QShortcut>
#include <QWidget>

void ShortcutsSpareCovered::install()
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!qobject_cast<QApplication*>(application)
        || application->findChild<ShortcutsSpareCovered*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    application->installEventFilter(new ShortcutsSpareCovered(application));
}

bool ShortcutsSpareCovered::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Shortcut)
        return QObject::eventFilter(watched, event);
    auto* shortcut = qobject_cast<QShortcut*>(watched);
    auto* owner = shortcut ? qobject_cast<QWidget*>(shortcut->parent()) : nullptr;
    if (!owner || !AccessibleCover::isCoveredWhole(owner))
        return QObject::eventFilter(watched, event);
    // The key goes on to the control holding the keys, as if no shortcut had matched it: Escape
    // on the board still closes the board.
    const QKeySequence keys = static_cast<QShortcutEvent*>(event)->key();
    if (QWidget* focus = QApplication::focusWidget(); focus && !keys.isEmpty()) {
        const QKeyCombination last = keys[keys.count() - 1];
        QKeyEvent press(QEvent::KeyPress, last.key(), last.keyboardModifiers());
        // Off while the key goes on, since a key sent by the program is matched against the
        // shortcuts again.
        const QPointer<QShortcut> held = shortcut;
        shortcut->setEnabled(false);
        QCoreApplication::sendEvent(focus, &press);
        if (held)
            held->setEnabled(true);
    }
    return true;
}

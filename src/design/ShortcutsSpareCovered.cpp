#include "design/ShortcutsSpareCovered.h"

#include "platform/AccessibleCover.h"

#include <QApplication>
#include <QEvent>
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
    // The key is spent on nothing: it was meant for what lies out of sight.
    return owner && AccessibleCover::isCovered(owner);
}

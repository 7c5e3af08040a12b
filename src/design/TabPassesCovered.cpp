#include "design/TabPassesCovered.h"

#include "platform/AccessibleCover.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

// The Tab move a widget makes for the control holding the keys, which is Qt's own.
struct TabMoveOf : QWidget
{
    static bool from(QWidget* widget, bool forward)
    {
        return (widget->*(&TabMoveOf::focusNextPrevChild))(forward);
    }
};

bool takesTab(const QWidget* widget, const QWidget* window)
{
    return widget->window() == window && (widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy()
        && widget->isVisible() && widget->isEnabled() && !AccessibleCover::isCovered(widget);
}

} // namespace

void TabPassesCovered::install()
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!qobject_cast<QApplication*>(application)
        || application->findChild<TabPassesCovered*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    application->installEventFilter(new TabPassesCovered(application));
}

QWidget* TabPassesCovered::nextUncovered(QWidget* from, bool forward)
{
    if (!from)
        return nullptr;
    const QWidget* window = from->window();
    for (QWidget* next = forward ? from->nextInFocusChain() : from->previousInFocusChain(); next && next != from;
         next = forward ? next->nextInFocusChain() : next->previousInFocusChain()) {
        if (takesTab(next, window))
            return next;
    }
    return nullptr;
}

bool TabPassesCovered::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::FocusIn || !watched->isWidgetType())
        return QObject::eventFilter(watched, event);
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    auto* widget = static_cast<QWidget*>(watched);
    if ((reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason) || !AccessibleCover::isCovered(widget))
        return QObject::eventFilter(watched, event);
    // Moved on once Qt has finished giving the focus: a focus change inside its own is not kept.
    QPointer<QWidget> next = nextUncovered(widget, reason == Qt::TabFocusReason);
    QTimer::singleShot(0, widget, [widget = QPointer<QWidget>(widget), next, reason] {
        if (widget && next && widget->hasFocus())
            passOn(widget, next, reason == Qt::TabFocusReason);
    });
    return QObject::eventFilter(watched, event);
}

void TabPassesCovered::passOn(QWidget* covered, QWidget* fallback, bool forward)
{
    // On in the window's own order (a layout that tabs in reading order keeps it), asked of the
    // covered control's parent: a text field's own Tab would write a tab, not move on.
    const QPointer<QWidget> guard = fallback;
    for (qsizetype hops = covered->window()->findChildren<QWidget*>().size(); hops > 0; --hops) {
        QWidget* focus = QApplication::focusWidget();
        QWidget* parent = focus ? focus->parentWidget() : nullptr;
        if (!focus || !AccessibleCover::isCovered(focus) || !parent || !TabMoveOf::from(parent, forward))
            break;
    }
    QWidget* landed = QApplication::focusWidget();
    if (guard && (!landed || AccessibleCover::isCovered(landed)))
        guard->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

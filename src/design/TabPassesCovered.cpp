#include "design/TabPassesCovered.h"

#include "platform/AccessibleCover.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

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
            next->setFocus(reason);
    });
    return QObject::eventFilter(watched, event);
}

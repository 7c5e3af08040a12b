#include "design/BusyButtonFocus.h"

#include "design/AccessibleNameFallback.h"
#include "platform/AccessibleRole.h"

#include <QAbstractButton>
#include <QWidget>

namespace {
const char* const kFocusWaits = "kavoBusyFocusWaits";

// Whether `widget` has its window's focus, the window active or not: the work may end while a
// question of its own holds the keys in another window.
bool holdsWindowFocus(const QWidget* widget)
{
    return widget->window()->focusWidget() == widget;
}
} // namespace

void BusyButtonFocus::setBusy(QAbstractButton* button, bool busy, QWidget* waiter)
{
    if (busy && holdsWindowFocus(button) && waiter) {
        button->setProperty(kFocusWaits, true);
        // A screen reader hears the work running, in the button's words ("Checking…").
        AccessibleRole::showAs(waiter, QAccessible::ProgressBar);
        const QString running = QString(button->text()).remove(QLatin1Char('&')).trimmed();
        if (!running.isEmpty())
            setAccessibleNameOnChange(waiter, running);
        waiter->setFocus(Qt::OtherFocusReason);
    }
    button->setEnabled(!busy);
    if (!busy && button->property(kFocusWaits).toBool()) {
        button->setProperty(kFocusWaits, false);
        if (waiter && holdsWindowFocus(waiter))
            button->setFocus(Qt::OtherFocusReason);
    }
}

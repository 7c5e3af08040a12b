#include "design/BusyButtonFocus.h"

#include "platform/AccessibleFocusHold.h"
#include "platform/AccessibleRole.h"

#include <QAbstractButton>
#include <QPointer>
#include <QStyle>
#include <QWidget>

namespace {
const char* const kFocusWaits = "kavoBusyFocusWaits";
const char* const kBusy = "kavoBusy";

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
        // A screen reader hears the button itself at work, in its words ("Checking…"), once, as
        // the focus comes; no indicator of its own that the keys could stop on.
        QPointer<QAbstractButton> held(button);
        AccessibleRole::showAsBusyStandIn(waiter, button, [held] { return held && held->property(kFocusWaits).toBool(); });
        // Work that ends at once hands the keys back before a reader could ask after the waiter:
        // heard, it would be gone, so only keys still waiting once the focus settles are told.
        AccessibleFocusHold::untilSettled();
        waiter->setFocus(Qt::OtherFocusReason);
    }
    button->setEnabled(!busy);
    if (!busy && button->property(kFocusWaits).toBool()) {
        button->setProperty(kFocusWaits, false);
        if (waiter && holdsWindowFocus(waiter))
            button->setFocus(Qt::OtherFocusReason);
    }
}

void BusyButtonFocus::keepKeys(QAbstractButton* button, bool busy)
{
    button->setEnabled(!busy || holdsWindowFocus(button));
    const bool looksBusy = busy && button->isEnabled();
    if (button->property(kBusy).toBool() == looksBusy)
        return;
    button->setProperty(kBusy, looksBusy);
    // A style sheet reads a property only as it polishes the widget.
    button->style()->unpolish(button);
    button->style()->polish(button);
    button->update();
}

#include "design/BusyButtonFocus.h"

#include "platform/AccessibleFocusHold.h"
#include "platform/AccessibleRole.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFocusEvent>
#include <QPointer>
#include <QStyle>
#include <QWidget>

namespace {
const char* const kFocusWaits = "kavoBusyFocusWaits";
const char* const kBusy = "kavoBusy";
const char* const kReturnHoldName = "kavoWaiterReturnHold";

// Whether `widget` has its window's focus, the window active or not: the work may end while a
// question of its own holds the keys in another window.
bool holdsWindowFocus(const QWidget* widget)
{
    return widget->window()->focusWidget() == widget;
}

// The keys come back to a waiter when its window is active again (a password question of the
// work closed): the work often ends at once then, and the waiter, told, would be gone before a
// reader asked after it. Its report waits until the focus is still, as when the work began.
class WaiterReturnHold : public QObject
{
public:
    WaiterReturnHold(QWidget* waiter, QAbstractButton* button) : QObject(waiter), m_button(button) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn && static_cast<QFocusEvent*>(event)->reason() == Qt::ActiveWindowFocusReason
            && m_button && m_button->property(kFocusWaits).toBool())
            AccessibleFocusHold::untilSettled();
        return QObject::eventFilter(watched, event);
    }

    QPointer<QAbstractButton> m_button;
};

void holdWaiterReturns(QWidget* waiter, QAbstractButton* button)
{
    // Found by its name: the filter has no meta-object of its own to be cast to.
    auto* hold = static_cast<WaiterReturnHold*>(waiter->findChild<QObject*>(QLatin1String(kReturnHoldName), Qt::FindDirectChildrenOnly));
    if (!hold) {
        hold = new WaiterReturnHold(waiter, button);
        hold->setObjectName(QLatin1String(kReturnHoldName));
        waiter->installEventFilter(hold);
    }
    hold->m_button = button;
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
        holdWaiterReturns(waiter, button);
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

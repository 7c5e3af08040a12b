#include "platform/AccessibleFocusHold.h"

#include <QAccessible>
#include <QAccessibleEvent>
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

struct FocusHold
{
    bool held = false;
    QAccessible::UpdateHandler previous = nullptr;
    QPointer<QWidget> focusBefore;
    // Focus reports kept back since the last turn, and the turns left to wait for them to stop.
    int keptBack = 0;
    int turnsLeft = 0;
};

// A field that claims the focus as it shows does so a turn after the layout that showed it.
constexpr int settlingTurns = 4;

FocusHold& focusHold()
{
    static FocusHold hold;
    return hold;
}

void passOn(QAccessibleEvent* event);

void holdFocusReports(QAccessibleEvent* event)
{
    if (!focusHold().held || event->type() != QAccessible::Focus)
        passOn(event);
    else
        ++focusHold().keptBack;
}

// Everything but focus reports goes on to whoever listened before.
void passOn(QAccessibleEvent* event)
{
    FocusHold& hold = focusHold();
    QAccessible::installUpdateHandler(hold.previous);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(holdFocusReports);
}

void releaseFocusReports()
{
    FocusHold& hold = focusHold();
    if (!hold.held)
        return;
    if (hold.keptBack > 0 && --hold.turnsLeft > 0) {
        // The focus still moves: one more turn.
        hold.keptBack = 0;
        QTimer::singleShot(0, qApp, releaseFocusReports);
        return;
    }
    hold.held = false;
    if (QAccessible::UpdateHandler top = QAccessible::installUpdateHandler(hold.previous); top != holdFocusReports) {
        // Another listener came in over the hold and goes back to it when done: the hold stays
        // beneath it, passing everything on.
        QAccessible::installUpdateHandler(top);
    } else {
        hold.previous = nullptr;
    }
    QWidget* focused = QApplication::focusWidget();
    if (!focused || focused == hold.focusBefore)
        return;
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(focused);
    if (!element)
        return;
    // A list reports the row that has the focus within it.
    QAccessibleInterface* heard = element->focusChild() ? element->focusChild() : element;
    QAccessibleEvent event(heard, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

} // namespace

bool AccessibleFocusHold::isHeld()
{
    return focusHold().held;
}

void AccessibleFocusHold::untilSettled(Report report)
{
    FocusHold& hold = focusHold();
    if (hold.held && report == Report::Always)
        hold.focusBefore = nullptr;
    if (hold.held || !QAccessible::isActive())
        return;
    hold.held = true;
    hold.focusBefore = report == Report::Always ? nullptr : QApplication::focusWidget();
    hold.keptBack = 0;
    hold.turnsLeft = settlingTurns;
    hold.previous = QAccessible::installUpdateHandler(holdFocusReports);
    QTimer::singleShot(0, qApp, releaseFocusReports);
}

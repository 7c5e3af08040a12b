#include "platform/AccessibleFocusHold.h"

#include <QAccessible>
#include <QAccessibleEvent>
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

struct FocusHold
{
    bool held = false;
    QAccessible::UpdateHandler previous = nullptr;
    QPointer<QWidget> focusBefore;
    QPointer<QTimer> quiet;
    QElapsedTimer since;
};

// A field that claims the focus as it shows does so once the window has laid out and shown
// it, some turns of the event loop later: the hold ends once the focus has been still this
// long, and in any case after the longest.
constexpr int quietMilliseconds = 120;
constexpr int longestMilliseconds = 1000;

void releaseFocusReports();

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
    else if (FocusHold& hold = focusHold(); hold.quiet && hold.since.elapsed() < longestMilliseconds)
        hold.quiet->start(); // the focus still moves: wait for it to be still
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
    hold.previous = QAccessible::installUpdateHandler(holdFocusReports);
    if (!hold.quiet) {
        hold.quiet = new QTimer(qApp);
        hold.quiet->setSingleShot(true);
        hold.quiet->setInterval(quietMilliseconds);
        QObject::connect(hold.quiet, &QTimer::timeout, qApp, releaseFocusReports);
    }
    hold.since.start();
    hold.quiet->start();
}

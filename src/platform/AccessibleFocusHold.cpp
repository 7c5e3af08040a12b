#include "platform/AccessibleFocusHold.h"

#include <QAccessibleEvent>
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <utility>

namespace {

struct FocusReports
{
    bool handlerInstalled = false;
    bool ruleOn = false;
    QAccessible::UpdateHandler listener = nullptr;
    const QWidget* driven = nullptr;
    bool held = false;
    QPointer<QWidget> focusBefore;
    QPointer<QTimer> quiet;
    QElapsedTimer since;
};

// A field that claims the focus as it shows does so once the window has laid out and shown
// it, some turns of the event loop later: the hold ends once the focus has been still this
// long, and in any case after the longest.
constexpr int quietMilliseconds = 120;
constexpr int longestMilliseconds = 1000;

FocusReports& focusReports()
{
    static FocusReports reports;
    return reports;
}

// Straight to the listener or the bridge: Qt has already done its own part of the report (a
// table's cells following a model change) before any handler sees it.
void deliver(QAccessibleEvent* event)
{
    if (QAccessible::UpdateHandler listener = focusReports().listener) {
        listener(event);
        return;
    }
    if (QPlatformIntegration* integration = QGuiApplicationPrivate::platformIntegration())
        if (QPlatformAccessibility* bridge = integration->accessibility())
            bridge->notifyAccessibilityUpdate(event);
}

// The widget a report is about: its object, or the widget its element (a list's cell) lies in.
QWidget* reportedWidget(QAccessibleEvent* event)
{
    if (auto* widget = qobject_cast<QWidget*>(event->object()))
        return widget;
    if (event->object())
        return nullptr;
    for (QAccessibleInterface* element = event->accessibleInterface(); element; element = element->parent())
        if (auto* widget = qobject_cast<QWidget*>(element->object()))
            return widget;
    return nullptr;
}

// The control the keys go to: the focused control in the active window, or the open popup.
const QWidget* keyboardHolder()
{
    if (const QWidget* popup = QApplication::activePopupWidget())
        return popup->focusWidget() ? popup->focusWidget() : popup;
    return QApplication::focusWidget();
}

bool passesTheRule(QAccessibleEvent* event)
{
    const FocusReports& reports = focusReports();
    const QAccessible::Event type = event->type();
    if (!reports.ruleOn || (type != QAccessible::Focus && type != QAccessible::StateChanged))
        return true;
    const QWidget* widget = reportedWidget(event);
    if (!widget)
        return true;
    if (!widget->isVisible())
        return false;
    if (type != QAccessible::Focus)
        return true;
    if (widget == reports.driven)
        return widget->isActiveWindow();
    // The control itself, the control a focus proxy hands the keys to, or the one element a
    // group of parts makes (a part of it holding the keys).
    const QWidget* holder = keyboardHolder();
    return holder && (widget == holder || widget->hasFocus() || widget->isAncestorOf(holder));
}

void releaseFocusReports();

void screenReports(QAccessibleEvent* event)
{
    if (!passesTheRule(event))
        return;
    FocusReports& reports = focusReports();
    if (!reports.held || event->type() != QAccessible::Focus)
        deliver(event);
    else if (reports.quiet && reports.since.elapsed() < longestMilliseconds)
        reports.quiet->start(); // the focus still moves: wait for it to be still
}

void installHandler()
{
    FocusReports& reports = focusReports();
    if (reports.handlerInstalled)
        return;
    reports.handlerInstalled = true;
    reports.listener = QAccessible::installUpdateHandler(screenReports);
}

void releaseFocusReports()
{
    FocusReports& reports = focusReports();
    if (!reports.held)
        return;
    reports.held = false;
    QWidget* focused = QApplication::focusWidget();
    if (!focused || focused == reports.focusBefore)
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

void AccessibleFocusHold::install()
{
    installHandler();
    focusReports().ruleOn = true;
}

QAccessible::UpdateHandler AccessibleFocusHold::listenBeneath(QAccessible::UpdateHandler listener)
{
    installHandler();
    return std::exchange(focusReports().listener, listener);
}

void AccessibleFocusHold::reportDrivenFocus(QAccessibleEvent* event)
{
    FocusReports& reports = focusReports();
    const QWidget* before = std::exchange(reports.driven, reportedWidget(event));
    QAccessible::updateAccessibility(event);
    reports.driven = before;
}

bool AccessibleFocusHold::isHeld()
{
    return focusReports().held;
}

void AccessibleFocusHold::untilSettled(Report report)
{
    FocusReports& reports = focusReports();
    if (reports.held && report == Report::Always)
        reports.focusBefore = nullptr;
    if (reports.held || !QAccessible::isActive())
        return;
    installHandler();
    reports.held = true;
    reports.focusBefore = report == Report::Always ? nullptr : QApplication::focusWidget();
    if (!reports.quiet) {
        reports.quiet = new QTimer(qApp);
        reports.quiet->setSingleShot(true);
        reports.quiet->setInterval(quietMilliseconds);
        QObject::connect(reports.quiet, &QTimer::timeout, qApp, releaseFocusReports);
    }
    reports.since.start();
    reports.quiet->start();
}

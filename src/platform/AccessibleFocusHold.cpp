#include "platform/AccessibleFocusHold.h"

#include "platform/AccessibleCover.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAccessibleEvent>
#include <QApplication>
#include <QElapsedTimer>
#include <QList>
#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QTabBar>
#include <QTimer>
#include <QWidget>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <bit>
#include <utility>

namespace {

// An announcement (a notification shown, then hidden) made while the focus reports are held.
struct HeldAnnouncement
{
    QPointer<QObject> notification;
    QAccessible::Event type = QAccessible::ObjectShow;
};

struct FocusReports
{
    bool handlerInstalled = false;
    bool ruleOn = false;
    QAccessible::UpdateHandler listener = nullptr;
    bool held = false;
    // The settled focus being told: heard where it stands now.
    bool tellingSettled = false;
    QPointer<QWidget> focusBefore;
    // The keys were in another window meanwhile (a window opened and closed at once): back where
    // they started, they are told again, since nothing else tells the reader they came back.
    bool windowChanged = false;
    QPointer<QTimer> quiet;
    QElapsedTimer since;
    // Told after the focus report: a reader breaks off what it reads when the focus moves, so an
    // announcement said first (a reply, as the composer's fresh field takes the keys) is cut short.
    QList<HeldAnnouncement> announcements;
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

// A change of state or selection of a control not shown: told once it shows, so that a screen
// reader that read the control before does not keep what it read.
struct HeldBackChange
{
    QPointer<QWidget> widget;
    QAccessible::Id element = 0;
    QAccessible::Event type = QAccessible::StateChanged;
    QAccessible::State changed;
};

QList<HeldBackChange>& heldBackChanges()
{
    static QList<HeldBackChange> changes;
    return changes;
}

bool isChangeOfState(QAccessible::Event type)
{
    return type == QAccessible::StateChanged || type == QAccessible::Selection || type == QAccessible::SelectionAdd
        || type == QAccessible::SelectionRemove;
}

bool isChangeOfText(QAccessible::Event type)
{
    return type == QAccessible::NameChanged || type == QAccessible::DescriptionChanged;
}

// The desktop's bridge tells a combo box's new item as a change of its name, read as the report
// goes out: a combo box set before its label is placed beside it would be heard by its item.
bool isToldAsChangeOfName(QAccessibleEvent* event)
{
    if (event->type() != QAccessible::ValueChanged)
        return false;
    QAccessibleInterface* element = event->accessibleInterface();
    return element && element->role() == QAccessible::ComboBox;
}

// Not on screen: hidden, or beneath a layer that covers it.
bool isOutOfSight(const QWidget* widget)
{
    return !widget->isVisible() || AccessibleCover::isCovered(widget);
}

// Shown, yet with no room on screen: no size of its own, or clipped away by a parent with none
// (a pane sliding in from nothing, a column not laid out yet).
bool hasNoRoom(const QWidget* widget)
{
    QRect room = widget->rect();
    for (const QWidget* at = widget; !room.isEmpty() && !at->isWindow() && at->parentWidget(); at = at->parentWidget())
        room = room.translated(at->pos()) & at->parentWidget()->rect();
    return room.isEmpty();
}

// The part of `widget` its scroll areas let show, in its window's coordinates: a control of a
// pane scrolled sideways reaches past the window by design, its hidden part clipped.
QRect scrolledInPart(const QWidget* widget, const QWidget* window)
{
    QRect part(widget->mapTo(window, QPoint(0, 0)), widget->size());
    for (const QWidget* inside = widget->parentWidget(); inside && inside != window; inside = inside->parentWidget())
        if (const auto* area = qobject_cast<const QAbstractScrollArea*>(inside->parentWidget()); area && area->viewport() == inside)
            part &= QRect(inside->mapTo(window, QPoint(0, 0)), inside->size());
    return part;
}

// Not yet where it will stay: no room, or laid out reaching past its window's edges (a column
// whose layout has not settled after a pane came in).
bool isNotInPlace(const QWidget* widget)
{
    if (hasNoRoom(widget))
        return true;
    const QWidget* window = widget->window();
    return window != widget && !window->rect().contains(scrolledInPart(widget, window));
}

QAccessible::State eitherChanged(const QAccessible::State& one, const QAccessible::State& other)
{
    return std::bit_cast<QAccessible::State>(std::bit_cast<quint64>(one) | std::bit_cast<quint64>(other));
}

void holdBackUntilShown(QAccessibleEvent* event, QWidget* widget)
{
    QAccessibleInterface* element = event->accessibleInterface();
    if (!element)
        return;
    const QAccessible::Id id = QAccessible::uniqueId(element);
    QAccessible::State changed;
    if (event->type() == QAccessible::StateChanged)
        changed = static_cast<QAccessibleStateChangeEvent*>(event)->changedStates();
    QList<HeldBackChange>& changes = heldBackChanges();
    changes.removeIf([](const HeldBackChange& change) { return !change.widget; });
    for (HeldBackChange& change : changes) {
        if (change.element == id && change.type == event->type()) {
            change.changed = eitherChanged(change.changed, changed);
            return;
        }
    }
    changes.append({widget, id, event->type(), changed});
}

// Tells the changes held back of the controls that show now.
void tellChangesNowShown()
{
    QList<HeldBackChange>& changes = heldBackChanges();
    QList<HeldBackChange> shown;
    changes.removeIf([&shown](const HeldBackChange& change) {
        if (change.widget && isOutOfSight(change.widget))
            return false;
        shown.append(change);
        return true;
    });
    for (const HeldBackChange& change : std::as_const(shown)) {
        QAccessibleInterface* element = change.widget ? QAccessible::accessibleInterface(change.element) : nullptr;
        if (!element)
            continue;
        if (change.type == QAccessible::StateChanged) {
            QAccessibleStateChangeEvent event(element, change.changed);
            deliver(&event);
        } else if (change.type == QAccessible::ValueChanged) {
            QAccessibleValueChangeEvent event(element, element->text(QAccessible::Value));
            deliver(&event);
        } else {
            QAccessibleEvent event(element, change.type);
            deliver(&event);
        }
    }
}

enum class Verdict { heard, unheard, heardOnceShown, heardOnceInRoom };

// A part of a list, tree or table that its element does not list: the viewport it draws its rows
// in, the holders of its scroll bars, its header. The view's element stands for them, so a reader
// told of one would find an element its parent disowns (and Qt warns on each ask where it lies).
bool isUnlistedPartOfRows(const QObject* object)
{
    const auto* widget = qobject_cast<const QWidget*>(object);
    auto* area = widget ? qobject_cast<QAbstractScrollArea*>(widget->parentWidget()) : nullptr;
    if (!area)
        return false;
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(area);
    if (!view)
        return false;
    // Qt's views list their cells and headers' sections, none of their widgets.
    if (view->tableInterface())
        return true;
    const QAccessible::Role role = view->role();
    return area->viewport() == widget && (role == QAccessible::List || role == QAccessible::Tree || role == QAccessible::Table);
}

Verdict judge(QAccessibleEvent* event)
{
    const FocusReports& reports = focusReports();
    const QAccessible::Event type = event->type();
    if (!reports.ruleOn)
        return Verdict::heard;
    if (isUnlistedPartOfRows(event->object()))
        return Verdict::unheard;
    const bool changeOfText = isChangeOfText(type) || isToldAsChangeOfName(event);
    if (type != QAccessible::Focus && !isChangeOfState(type) && !changeOfText)
        return Verdict::heard;
    QWidget* widget = reportedWidget(event);
    if (!widget)
        return Verdict::heard;
    // What a layer covers is as good as hidden. A hidden control's texts change as its page is
    // rebuilt away from the screen (a pane's composer, a note's title): told once it shows, as
    // it reads then, not as changes of something with no place on screen.
    const bool covered = AccessibleCover::isCovered(widget);
    if (changeOfText)
        return !widget->isVisible() || covered ? Verdict::heardOnceShown : Verdict::heard;
    if (!widget->isVisible() || covered)
        return type == QAccessible::Focus ? Verdict::unheard : Verdict::heardOnceShown;
    if (type != QAccessible::Focus)
        return Verdict::heard;
    if (!reports.tellingSettled && isNotInPlace(widget))
        return Verdict::heardOnceInRoom;
    // The control itself, the control a focus proxy hands the keys to, or the one element a
    // group of parts makes (a part of it holding the keys).
    const QWidget* holder = keyboardHolder();
    return holder && (widget == holder || widget->hasFocus() || widget->isAncestorOf(holder)) ? Verdict::heard
                                                                                              : Verdict::unheard;
}

void releaseFocusReports();

// A list, tree or tab bar that takes the keys tells of itself, not of its current row or tab, and
// a screen reader then says only the list's name: its row or tab with the keys is told instead, as
// when it moves.
bool tellsOfTheRowWithTheKeys(const QObject* object)
{
    return qobject_cast<const QAbstractItemView*>(object) || qobject_cast<const QTabBar*>(object);
}

void deliverOnTheRowWithTheKeys(QAccessibleEvent* event)
{
    if (event->type() == QAccessible::Focus && event->child() < 0 && tellsOfTheRowWithTheKeys(event->object())) {
        QAccessibleInterface* list = event->accessibleInterface();
        QAccessibleInterface* row = list ? list->focusChild() : nullptr;
        if (row && row != list) {
            QAccessibleEvent onTheRow(row, QAccessible::Focus);
            deliver(&onTheRow);
            return;
        }
    }
    deliver(event);
}

bool isAnnouncement(QAccessibleEvent* event)
{
    if (event->type() != QAccessible::ObjectShow && event->type() != QAccessible::ObjectHide)
        return false;
    QAccessibleInterface* element = event->accessibleInterface();
    return element && (element->role() == QAccessible::Notification || element->role() == QAccessible::AlertMessage);
}

void tellHeldAnnouncements()
{
    const QList<HeldAnnouncement> announcements = std::exchange(focusReports().announcements, {});
    for (const HeldAnnouncement& announcement : announcements) {
        if (!announcement.notification)
            continue;
        QAccessibleEvent event(announcement.notification, announcement.type);
        deliver(&event);
    }
}

void screenReports(QAccessibleEvent* event)
{
    switch (judge(event)) {
    case Verdict::heard:
        break;
    case Verdict::unheard:
        return;
    case Verdict::heardOnceShown:
        holdBackUntilShown(event, reportedWidget(event));
        return;
    case Verdict::heardOnceInRoom:
        // Told as the focus settles, once the control holding it has room on screen.
        AccessibleFocusHold::untilSettled(AccessibleFocusHold::Report::Always);
        return;
    }
    FocusReports& reports = focusReports();
    if (reports.held && isAnnouncement(event))
        reports.announcements.append({event->object(), event->type()});
    else if (!reports.held || event->type() != QAccessible::Focus)
        deliverOnTheRowWithTheKeys(event);
    else if (reports.quiet && reports.since.elapsed() < longestMilliseconds)
        reports.quiet->start(); // the focus still moves: wait for it to be still
    // A control shown, or the children of a layer's parent changed (a cover gone).
    const bool cameIntoSight = event->type() == QAccessible::ObjectShow || event->type() == QAccessible::ObjectReorder;
    if (cameIntoSight && !heldBackChanges().isEmpty())
        tellChangesNowShown();
}

void installHandler()
{
    FocusReports& reports = focusReports();
    if (reports.handlerInstalled)
        return;
    reports.handlerInstalled = true;
    reports.listener = QAccessible::installUpdateHandler(screenReports);
}

void reportSettledFocus()
{
    QWidget* focused = const_cast<QWidget*>(keyboardHolder());
    if (!focused || (focused == focusReports().focusBefore && !focusReports().windowChanged) || hasNoRoom(focused))
        return;
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(focused);
    if (!element)
        return;
    // A list reports the row that has the focus within it, a menu the entry the keys stand on.
    QAccessibleInterface* heard = element->focusChild() ? element->focusChild() : element;
    if (const auto* menu = qobject_cast<const QMenu*>(focused); menu && menu->activeAction())
        heard = element->child(int(menu->actions().indexOf(menu->activeAction())));
    if (!heard)
        return;
    QAccessibleEvent event(heard, QAccessible::Focus);
    focusReports().tellingSettled = true;
    QAccessible::updateAccessibility(&event);
    focusReports().tellingSettled = false;
}

void releaseFocusReports()
{
    FocusReports& reports = focusReports();
    if (!reports.held)
        return;
    // The keys landed where there is no room yet, or in a column still being laid out: told once
    // it is in place, if that comes in time (and then anyway, where it has room).
    if (const QWidget* focused = QApplication::focusWidget(); focused && focused->isVisible() && isNotInPlace(focused)
        && reports.quiet && reports.since.elapsed() < longestMilliseconds) {
        reports.quiet->start();
        return;
    }
    reports.held = false;
    if (reports.quiet)
        reports.quiet->stop();
    reportSettledFocus();
    tellHeldAnnouncements();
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

void AccessibleFocusHold::reportDriven(QAccessibleEvent* event)
{
    // A part the keys drive tells where they act now: the focus has settled.
    releaseFocusReports();
    QAccessible::updateAccessibility(event);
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
    reports.windowChanged = false;
    if (!reports.quiet) {
        QObject::connect(qApp, &QGuiApplication::focusWindowChanged, qApp, [] {
            if (focusReports().held)
                focusReports().windowChanged = true;
        });
        reports.quiet = new QTimer(qApp);
        reports.quiet->setSingleShot(true);
        reports.quiet->setInterval(quietMilliseconds);
        QObject::connect(reports.quiet, &QTimer::timeout, qApp, releaseFocusReports);
    }
    reports.since.start();
    reports.quiet->start();
}

#include "design/KeysOutliveTheirControl.h"

#include "platform/AccessibleCover.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <tuple>

namespace {

// How many of the controls that had the keys are kept to go back to.
constexpr qsizetype kKeysHeldRemembered = 32;

bool takesTheKeysBack(const QWidget* widget, const QWidget* window)
{
    return widget && widget->window() == window && widget->isVisible() && widget->isEnabled()
        && widget->focusPolicy() != Qt::NoFocus;
}

// A field that takes typed text (an editable one: Qt turns input methods off for read-only text).
bool isTypedInto(const QWidget* widget)
{
    return widget->testAttribute(Qt::WA_InputMethodEnabled);
}

QWidget* firstTabStop(QWidget* window)
{
    for (QWidget* next = window->nextInFocusChain(); next && next != window; next = next->nextInFocusChain())
        if (takesTheKeysBack(next, window) && (next->focusPolicy() & Qt::TabFocus) && !AccessibleCover::isCovered(next))
            return next;
    return nullptr;
}

bool isTabStop(const QWidget* widget, const QWidget* window)
{
    return takesTheKeysBack(widget, window) && (widget->focusPolicy() & Qt::TabFocus) && !AccessibleCover::isCovered(widget);
}

// What a screen reader would call it, as far as the widget itself says.
QString nameOf(const QWidget* widget)
{
    if (!widget->accessibleName().isEmpty())
        return widget->accessibleName();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    return widget->toolTip();
}

int squaredDistance(const QPoint& one, const QPoint& other)
{
    const QPoint apart = one - other;
    return apart.x() * apart.x() + apart.y() * apart.y();
}

} // namespace

void KeysOutliveTheirControl::install()
{
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!application || application->findChild<KeysOutliveTheirControl*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    auto* keys = new KeysOutliveTheirControl(application);
    connect(application, &QApplication::focusChanged, keys, &KeysOutliveTheirControl::follow);
    application->installEventFilter(keys);
}

void KeysOutliveTheirControl::follow(QWidget* old, QWidget* now)
{
    m_held.removeIf([](const QPointer<QWidget>& held) { return !held; });
    // The keys leave the window for another, or for another application.
    if (old && old->window() != QApplication::activeWindow() && (!now || now->window() != old->window()))
        rememberAway(old);
    if (now) {
        forgetAway(now->window());
        m_held.removeAll(now);
        m_held.append(now);
        if (m_held.size() > kKeysHeldRemembered)
            m_held.removeFirst();
        return;
    }
    if (!old)
        return;
    // A control being deleted gives up the keys as it goes; it is gone once the turn is over.
    // Looked at after the calls that turn queued, too: a layout shows the widgets given to it
    // then, and one given the keys while hidden (a row built anew for the one deleted) takes them
    // as it shows.
    const QPointer<QWidget> window = old->window();
    const QPointer<QWidget> lost = old;
    QTimer::singleShot(0, this, [this, window, lost] {
        QTimer::singleShot(0, this, [this, window, lost] { handBack(window, lost); });
    });
}

void KeysOutliveTheirControl::handBack(const QPointer<QWidget>& window, const QPointer<QWidget>& lost)
{
    // A control given the keys meanwhile (one not shown yet takes them as it shows) keeps them.
    if (lost || !window || !window->isActiveWindow() || QApplication::focusWidget() || window->focusWidget()
        || QApplication::activePopupWidget())
        return;
    // The field typed into last first, since what is typed next is meant for it; else the
    // control that had the keys last.
    QWidget* back = nullptr;
    for (auto held = m_held.crbegin(); held != m_held.crend() && !(back && isTypedInto(back)); ++held) {
        if (takesTheKeysBack(*held, window) && (!back || isTypedInto(*held)))
            back = *held;
    }
    if (back) {
        back->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (QWidget* stop = firstTabStop(window))
        stop->setFocus(Qt::OtherFocusReason);
}

void KeysOutliveTheirControl::rememberAway(QWidget* control)
{
    QWidget* window = control->window();
    forgetAway(window);
    Away away;
    away.window = window;
    away.control = control;
    for (QWidget* at = control; at; at = at->isWindow() ? nullptr : at->parentWidget()) {
        away.line.append(Step{at->metaObject()->className(), at->objectName(), nameOf(at)});
        if (at != control)
            away.parents.append(at);
    }
    away.centre = control->mapTo(window, control->rect().center());
    away.watch = connect(control, &QObject::destroyed, this, [this, kept = away.window] { replaceAway(kept); });
    m_away.append(away);
}

void KeysOutliveTheirControl::forgetAway(const QWidget* window)
{
    m_away.removeIf([window](const Away& away) {
        if (away.window && away.window != window)
            return false;
        QObject::disconnect(away.watch);
        return true;
    });
}

void KeysOutliveTheirControl::replaceAway(const QPointer<QWidget>& window)
{
    // Looked for once the turns that rebuild the part are over, as a lost control's keys are,
    // or as the window is active again, whichever comes first.
    QTimer::singleShot(0, this, [this, window] {
        QTimer::singleShot(0, this, [this, window] { giveToSuccessor(window); });
    });
}

void KeysOutliveTheirControl::giveToSuccessor(const QWidget* window)
{
    const auto found = std::find_if(m_away.cbegin(), m_away.cend(), [window](const Away& away) {
        return away.window == window && !away.control;
    });
    if (found == m_away.cend())
        return;
    const Away away = *found;
    forgetAway(window);
    // Given the keys meanwhile, or remembering another control: that stands.
    if (!away.window || away.window->focusWidget())
        return;
    QWidget* next = successor(away);
    if (!next)
        return;
    // In an inactive window nothing is heard; in one being activated, Qt gives it the keys.
    const bool activating = away.window->isActiveWindow();
    next->setFocus(activating ? Qt::ActiveWindowFocusReason : Qt::OtherFocusReason);
    if (!activating)
        rememberAway(next);
}

bool KeysOutliveTheirControl::eventFilter(QObject* watched, QEvent* event)
{
    // Before Qt hands the keys of a window being activated to its first Tab stop.
    if (event->type() == QEvent::WindowActivate && !m_away.isEmpty() && watched->isWidgetType())
        giveToSuccessor(static_cast<QWidget*>(watched));
    return QObject::eventFilter(watched, event);
}

QWidget* KeysOutliveTheirControl::successor(const Away& away)
{
    // The nearest part of the control's line that survived, and the line beneath it, top down.
    qsizetype surviving = 0;
    while (surviving < away.parents.size() && !away.parents.at(surviving))
        ++surviving;
    if (surviving == away.parents.size() || !away.window)
        return nullptr;
    QWidget* within = away.parents.at(surviving);
    QList<Step> lostBeneath;
    for (qsizetype step = surviving; step >= 1; --step)
        lostBeneath.append(away.line.at(step));
    const Step& lost = away.line.constFirst();

    QWidget* best = nullptr;
    std::tuple<bool, qsizetype, int> bestScore{false, -1, 0};
    for (QWidget* candidate : within->findChildren<QWidget*>()) {
        if (!isTabStop(candidate, away.window))
            continue;
        QList<const QWidget*> beneath;
        for (const QWidget* at = candidate->parentWidget(); at && at != within; at = at->parentWidget())
            beneath.prepend(at);
        qsizetype shared = 0;
        while (shared < beneath.size() && shared < lostBeneath.size()
               && Step{beneath.at(shared)->metaObject()->className(), beneath.at(shared)->objectName(),
                       nameOf(beneath.at(shared))} == lostBeneath.at(shared))
            ++shared;
        const bool same = candidate->metaObject()->className() == lost.className
                          && candidate->objectName() == lost.objectName && nameOf(candidate) == lost.name;
        const int distance = squaredDistance(candidate->mapTo(away.window, candidate->rect().center()), away.centre);
        const std::tuple<bool, qsizetype, int> score{same, shared, -distance};
        if (!best || score > bestScore) {
            best = candidate;
            bestScore = score;
        }
    }
    return best;
}

#include "design/KeysOutliveTheirControl.h"

#include "platform/AccessibleCover.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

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

} // namespace

void KeysOutliveTheirControl::install()
{
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!application || application->findChild<KeysOutliveTheirControl*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    auto* keys = new KeysOutliveTheirControl(application);
    connect(application, &QApplication::focusChanged, keys, &KeysOutliveTheirControl::follow);
}

void KeysOutliveTheirControl::follow(QWidget* old, QWidget* now)
{
    m_held.removeIf([](const QPointer<QWidget>& held) { return !held; });
    if (now) {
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

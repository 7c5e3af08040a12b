#pragma once

#include <QEvent>

class QWidget;

// Whether a consent prompt waits for the user, as a value of the view tree: the main window sets
// it on its content while a shell confirmation is shown in the consent card, and views below that
// content step back. A view with no ancestor that set it reads false.
struct KavoConsentPendingKey
{
    static constexpr bool defaultValue = false;

    // The value set on the nearest ancestor (or the view itself); defaultValue when none set it.
    static bool value(const QWidget* view);
    // Sets the value on `host` and, when it changed, sends changeEventType() to `host` and every
    // widget below it.
    static void set(QWidget* host, bool pending);
    // Clears the value on `host`, so its views read what an ancestor says again.
    static void clear(QWidget* host);
    // The event type views that follow the value handle in event().
    static QEvent::Type changeEventType();
};

// The environment entry's name as views read it.
inline bool kavoConsentPending(const QWidget* view)
{
    return KavoConsentPendingKey::value(view);
}

#pragma once

#include <QAccessible>
#include <QAccessibleEvent>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

// A screen reader's ear for tests: while one is alive, Qt's accessibility is on (as it is when a
// screen reader listens) and every event Qt posts is kept here, with its element's name and
// description as they read when the event came, instead of going to the desktop's bridge: what
// passes the application's rule for what a screen reader is told (platform/AccessibleFocusHold.h).
class AccessibilityEar
{
public:
    struct Heard
    {
        QAccessible::Event type;
        QPointer<QObject> object;
        QAccessible::Role role;
        QString name;
        // Its description (the hint a screen reader reads after the name) as it read then.
        QString description;
        // The element told of, as the desktop's bridge names it to a screen reader.
        QAccessible::Id element = 0;
        // For a state change, the states it tells of.
        QAccessible::State changed = {};
        // The element's states as they were when told (a focus told of a row not focused, a
        // selection of a row not selected, reach a screen reader as nothing it can use).
        QAccessible::State state = {};
    };

    AccessibilityEar();
    ~AccessibilityEar();
    AccessibilityEar(const AccessibilityEar&) = delete;
    AccessibilityEar& operator=(const AccessibilityEar&) = delete;

    const QList<Heard>& heard() const { return m_heard; }
    QList<Heard> ofType(QAccessible::Event type) const;
    // The announcements heard: notifications and alerts shown with a text to read.
    QList<Heard> announcements() const;
    // The rows told of as selected (a list's selection changed, or a row selected showing another
    // entry): what a screen reader hears of a list whose field keeps the keys.
    QList<Heard> selectedRows() const;
    void clear() { m_heard.clear(); }
    // Called as each event is heard, while what it tells of stands as it was told.
    std::function<void(const Heard&)> onHeard;
    // Whether the element told of has gone since: a screen reader asking after it finds nothing.
    static bool isGone(const Heard& heard) { return !QAccessible::accessibleInterface(heard.element); }

private:
    static void hear(QAccessibleEvent* event);

    QList<Heard> m_heard;
    QAccessible::UpdateHandler m_previous = nullptr;
    bool m_wasActive = false;
};

#pragma once

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QList>
#include <QObject>

#include <cstdint>

struct xcb_connection_t;

// System-wide key combinations on X11: passive grabs on the root window of the application's
// own X connection, one per NumLock/CapsLock variant, with presses read by a native event filter.
// Keys and modifiers are Qt's; without an X11 connection (Wayland, offscreen) nothing is grabbed.
class X11HotkeyGrab : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    // Answered by grab() when the application has no X11 connection.
    static constexpr int kNoConnectionStatus = -9867;

    static X11HotkeyGrab& shared();

    // Installs the event filter once; false when there is no X11 connection to grab on.
    bool ensureEventFilter();

    // Grabs the combination under `id` (replacing an earlier grab of that id). Answers 0, or the
    // X error code of a refused grab (BadAccess, 10, when another client holds it); nothing
    // stays grabbed after a refusal.
    int grab(quint32 id, Qt::Key key, Qt::KeyboardModifiers modifiers);
    void ungrab(quint32 id);
    bool isGrabbed(quint32 id) const { return m_grabs.contains(id); }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    // A grabbed combination went down; emitted on a later event-loop turn, once per hold.
    void pressed(quint32 id);

private:
    struct ModifierMasks
    {
        quint16 alt = 0x8;      // Mod1
        quint16 numLock = 0x10; // Mod2
        quint16 super = 0x40;   // Mod4
    };
    struct Grab
    {
        QList<quint8> keycodes;
        quint16 modifiers = 0;
        bool held = false;
        bool released = false;
        quint32 releaseTime = 0;
    };

    X11HotkeyGrab() = default;
    xcb_connection_t* connection() const;
    quint32 rootWindow() const;
    ModifierMasks modifierMasks() const;
    QList<quint16> lockVariants(const ModifierMasks& masks) const;
    void releaseGrab(const Grab& grab);

    bool m_filterInstalled = false;
    QHash<quint32, Grab> m_grabs;
};

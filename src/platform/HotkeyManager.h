#pragma once

#include <QKeySequence>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QKeyEvent;

enum class HotkeyProfile { quickPanel, dashboard, screenContext };

// A shortcut text read by the grammar: the key's virtual key code and the modifier bits.
struct ParsedShortcut
{
    quint32 keyCode = 0;
    quint32 modifiers = 0;
    bool operator==(const ParsedShortcut&) const = default;
};

// Owner of one global hot key: a system-wide X11 grab, and an in-app key monitor that keeps the
// combination working inside the application when the grab is refused or unavailable. The
// screen-context manager follows its feature switch: it never holds its key while it is off.
class HotkeyManager : public QObject
{
    Q_OBJECT
public:
    class RegistrationStatus
    {
    public:
        enum class Kind { unavailable, inactive, registered };
        static RegistrationStatus unavailable(qint32 code) { return {Kind::unavailable, code}; }
        static RegistrationStatus inactive() { return {Kind::inactive, 0}; }
        static RegistrationStatus registered() { return {Kind::registered, 0}; }
        Kind kind() const { return m_kind; }
        qint32 code() const { return m_code; }
        bool operator==(const RegistrationStatus&) const = default;

    private:
        RegistrationStatus(Kind kind, qint32 code) : m_kind(kind), m_code(code) {}
        Kind m_kind;
        qint32 m_code;
    };

    // Modifier bits of a parsed shortcut.
    static constexpr quint32 kCommandBit = 0x100;
    static constexpr quint32 kShiftBit = 0x200;
    static constexpr quint32 kOptionBit = 0x800;
    static constexpr quint32 kControlBit = 0x1000;
    // Key codes of the named keys.
    static constexpr quint32 kSpaceKeyCode = 49;
    static constexpr quint32 kReturnKeyCode = 36;
    static constexpr quint32 kTabKeyCode = 48;
    static constexpr quint32 kEscapeKeyCode = 53;
    // Status codes: a text that does not parse; no X11 connection to grab on.
    static constexpr qint32 kUnparsableStatus = -50;
    static constexpr qint32 kNoEventHandlerStatus = -9867;

    explicit HotkeyManager(HotkeyProfile profile, QObject* parent = nullptr);
    ~HotkeyManager() override;

    HotkeyProfile profile() const { return m_profile; }
    QString key() const { return m_key; }
    bool didStart() const { return m_didStart; }
    RegistrationStatus registrationStatus() const { return m_status; }
    bool localMonitorActive() const { return m_localMonitorActive; }
    bool carbonEventHandlerReady() const { return m_eventHandlerReady; }

    std::function<bool()> shouldDeferTrigger;
    std::function<void()> onTrigger;

    void start();
    void refreshIfStarted();
    void registerHotKey();
    void installLocalKeyMonitor();
    void unregister();
    void updateShortcut(const QString& text);
    // The menu's key sequence of `key`; empty when it does not parse.
    QKeySequence keyboardShortcut() const;
    void fire();

    static void refreshAllRegistrations();
    static QString storedShortcut(HotkeyProfile profile);
    static std::optional<ParsedShortcut> parseShortcut(const QString& text);
    static QString shortcutDisplayString(const QString& text);
    static std::optional<Qt::Key> keyEquivalent(quint32 keyCode);
    // The grammar's text of a key press (command, option or control required); used by the recorder.
    static std::optional<QString> shortcutStringFromKeyEvent(const QKeyEvent& event);
    // What a new manager's `onTrigger` does: the installed default action of its profile, looked up
    // when it fires, so managers made before the window installs its actions get them too.
    static std::function<void()> defaultTrigger(HotkeyProfile profile);
    static void setDefaultActions(std::function<void(HotkeyProfile)> actions);

signals:
    void keyChanged();
    void registrationStatusChanged();
    void localMonitorActiveChanged();
    void carbonEventHandlerReadyChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    quint32 hotKeyID() const { return quint32(m_profile) + 1; }
    // The screen-context key is held only while "kavo_screen_context_enabled" is true.
    bool mayGrab() const;
    static bool isScreenContextSwitchedOn();
    bool matches(const QKeyEvent& event) const;
    void setStatus(RegistrationStatus status);
    void setLocalMonitorActive(bool active);
    void setEventHandlerReady(bool ready);
    static void dispatchHotKey(quint32 id);
    // Wayland: the desktop portal's global shortcuts, where it offers them, in place of the grab.
    void registerThroughPortal(Qt::Key key, Qt::KeyboardModifiers modifiers);
    QString portalShortcutID() const;

    HotkeyProfile m_profile;
    QString m_key;
    bool m_didStart = false;
    bool m_hotKeyGrabbed = false;
    RegistrationStatus m_status = RegistrationStatus::inactive();
    bool m_localMonitorActive = false;
    bool m_eventHandlerReady = false;
};

#pragma once

#include <QKeySequence>
#include <QObject>
#include <QPointer>

#include <functional>

class AppState;
class CompactPanelController;
class DashboardPanelController;

enum class HotkeyProfile { quickPanel, dashboard, screenContext };

// Process-wide targets of the default hot-key actions, set by the main window's hand-over.
extern QPointer<AppState> hotkeyTargetAppState;
extern QPointer<CompactPanelController> hotkeyTargetQuickPanel;
extern QPointer<DashboardPanelController> hotkeyTargetDashboardPanel;

// Owner of one global hot key. The in-app key monitor reacts while the application is active;
// the system-wide grab is not available yet, so registration reports "unavailable".
class HotkeyManager : public QObject
{
    Q_OBJECT
public:
    class RegistrationStatus
    {
    public:
        enum class Kind { unavailable, inactive, registered };
        static RegistrationStatus unavailable(int code) { return {Kind::unavailable, code}; }
        static RegistrationStatus inactive() { return {Kind::inactive, 0}; }
        static RegistrationStatus registered() { return {Kind::registered, 0}; }
        Kind kind() const { return m_kind; }
        int code() const { return m_code; }
        bool operator==(const RegistrationStatus&) const = default;

    private:
        RegistrationStatus(Kind kind, int code) : m_kind(kind), m_code(code) {}
        Kind m_kind;
        int m_code;
    };

    // Status code reported while no system-wide grab exists on this display server.
    static constexpr int kGlobalGrabUnavailable = -1;

    explicit HotkeyManager(HotkeyProfile profile, QObject* parent = nullptr);
    ~HotkeyManager() override;

    HotkeyProfile profile() const { return m_profile; }
    QString key() const { return m_key; }
    bool didStart() const { return m_didStart; }
    void setDidStart(bool started) { m_didStart = started; }
    RegistrationStatus registrationStatus() const { return m_status; }

    std::function<bool()> shouldDeferTrigger;
    std::function<void()> onTrigger;

    void unregister();
    void registerHotKey();
    void installLocalKeyMonitor();
    void fire();

    static void reassertLiveHotkeys();
    static QString storedShortcut(HotkeyProfile profile);
    static QKeySequence parseShortcut(const QString& text);

signals:
    void registrationStatusChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setStatus(RegistrationStatus status);
    static std::function<void()> defaultTrigger(HotkeyProfile profile);

    HotkeyProfile m_profile;
    QString m_key;
    QKeySequence m_sequence;
    bool m_didStart = false;
    bool m_monitorInstalled = false;
    RegistrationStatus m_status = RegistrationStatus::inactive();
};

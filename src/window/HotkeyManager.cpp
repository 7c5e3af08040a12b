#include "window/HotkeyManager.h"

#include "app/AppState.h"
#include "dashboard/DashboardPanelController.h"
#include "platform/UserDefaults.h"
#include "quickpanel/CompactPanelController.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTimer>

QPointer<AppState> hotkeyTargetAppState;
QPointer<CompactPanelController> hotkeyTargetQuickPanel;
QPointer<DashboardPanelController> hotkeyTargetDashboardPanel;

namespace {

struct ProfileInfo
{
    const char* defaultsKey;
    const char* defaultShortcut;
};

ProfileInfo infoFor(HotkeyProfile profile)
{
    switch (profile) {
    case HotkeyProfile::quickPanel:
        return {"global_hotkey", "control+shift+space"};
    case HotkeyProfile::dashboard:
        return {"dashboard_hotkey", "shift+option+d"};
    case HotkeyProfile::screenContext:
        return {"screen_context_hotkey", "shift+option+s"};
    }
    return {"global_hotkey", "control+shift+space"};
}

QPointer<HotkeyManager>& liveManager(HotkeyProfile profile)
{
    static QPointer<HotkeyManager> managers[3];
    return managers[int(profile)];
}

} // namespace

HotkeyManager::HotkeyManager(HotkeyProfile profile, QObject* parent)
    : QObject(parent)
    , m_profile(profile)
    , m_key(storedShortcut(profile))
    , m_sequence(parseShortcut(m_key))
{
    liveManager(profile) = this;
    onTrigger = defaultTrigger(profile);
}

HotkeyManager::~HotkeyManager()
{
    unregister();
}

QString HotkeyManager::storedShortcut(HotkeyProfile profile)
{
    const ProfileInfo info = infoFor(profile);
    const QString stored = UserDefaults::standard().stringValue(info.defaultsKey).trimmed();
    return stored.isEmpty() ? QString::fromLatin1(info.defaultShortcut) : stored;
}

// "control+shift+space": modifiers, then one key. Mac names map to Qt's: command → Ctrl,
// control → Meta, option → Alt.
QKeySequence HotkeyManager::parseShortcut(const QString& text)
{
    const QStringList parts = text.trimmed().toLower().split('+', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return {};
    int modifiers = 0;
    for (int i = 0; i < parts.size() - 1; ++i) {
        const QString& part = parts[i];
        if (part == "command" || part == "cmd")
            modifiers |= Qt::ControlModifier;
        else if (part == "control" || part == "ctrl")
            modifiers |= Qt::MetaModifier;
        else if (part == "option" || part == "alt")
            modifiers |= Qt::AltModifier;
        else if (part == "shift")
            modifiers |= Qt::ShiftModifier;
        else
            return {};
    }
    const QKeySequence key = QKeySequence::fromString(parts.last(), QKeySequence::PortableText);
    if (key.isEmpty() || key.count() != 1)
        return {};
    return QKeySequence(QKeyCombination(Qt::KeyboardModifiers(modifiers), key[0].key()));
}

void HotkeyManager::setStatus(RegistrationStatus status)
{
    if (m_status == status)
        return;
    m_status = status;
    emit registrationStatusChanged();
}

void HotkeyManager::unregister()
{
    if (m_monitorInstalled && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    m_monitorInstalled = false;
    m_didStart = false;
    setStatus(RegistrationStatus::inactive());
}

void HotkeyManager::registerHotKey()
{
    m_sequence = parseShortcut(m_key);
    // No system-wide grab yet: the in-app monitor still reacts while Kavo is active.
    setStatus(RegistrationStatus::unavailable(kGlobalGrabUnavailable));
}

void HotkeyManager::installLocalKeyMonitor()
{
    auto* app = QCoreApplication::instance();
    if (!app)
        return;
    app->removeEventFilter(this);
    app->installEventFilter(this);
    m_monitorInstalled = true;
}

bool HotkeyManager::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType() || m_sequence.isEmpty())
        return false;
    const auto* keyEvent = static_cast<QKeyEvent*>(event);
    if (keyEvent->isAutoRepeat() || keyEvent->keyCombination() != m_sequence[0])
        return false;
    if (shouldDeferTrigger && shouldDeferTrigger())
        return false; // let the key through unconsumed
    QTimer::singleShot(0, this, &HotkeyManager::fire);
    return true;
}

void HotkeyManager::fire()
{
    if (shouldDeferTrigger && shouldDeferTrigger())
        return;
    if (onTrigger)
        onTrigger();
}

void HotkeyManager::reassertLiveHotkeys()
{
    QList<HotkeyProfile> profiles{HotkeyProfile::quickPanel, HotkeyProfile::dashboard};
    if (UserDefaults::standard().boolValue("kavo_screen_context_enabled"))
        profiles << HotkeyProfile::screenContext;
    for (HotkeyProfile profile : profiles) {
        HotkeyManager* manager = liveManager(profile);
        if (!manager)
            continue;
        if (manager->didStart()) {
            manager->installLocalKeyMonitor();
            if (manager->registrationStatus().kind() != RegistrationStatus::Kind::registered)
                manager->registerHotKey();
        } else {
            manager->unregister();
            manager->setDidStart(true);
            manager->registerHotKey();
            manager->installLocalKeyMonitor();
        }
    }
}

std::function<void()> HotkeyManager::defaultTrigger(HotkeyProfile profile)
{
    switch (profile) {
    case HotkeyProfile::quickPanel:
        return [] {
            if (hotkeyTargetAppState && hotkeyTargetAppState->onOpenQuickPanel)
                hotkeyTargetAppState->onOpenQuickPanel();
            else if (hotkeyTargetQuickPanel)
                hotkeyTargetQuickPanel->toggle();
        };
    case HotkeyProfile::dashboard:
        return [] {
            if (hotkeyTargetAppState && hotkeyTargetAppState->hasPendingShellConfirmation())
                return;
            if (hotkeyTargetAppState && hotkeyTargetAppState->onToggleDashboard)
                hotkeyTargetAppState->onToggleDashboard();
            else if (hotkeyTargetDashboardPanel)
                hotkeyTargetDashboardPanel->toggle();
        };
    case HotkeyProfile::screenContext:
        // Screen-context capture belongs to the app shell; nothing to run until it exists.
        return [] {};
    }
    return {};
}

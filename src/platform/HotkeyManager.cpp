#include "platform/HotkeyManager.h"

#include "platform/UserDefaults.h"
#include "platform/PortalGlobalShortcuts.h"
#include "platform/PortalRequest.h"
#include "platform/ShortcutText.h"
#include "platform/X11HotkeyGrab.h"

#include <QCoreApplication>
#include <QHash>
#include <QKeyEvent>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <utility>

namespace {

constexpr auto kScreenContextEnabledHotkeyKey = "kavo_screen_context_enabled";
constexpr auto kDashboardMigratedKey = "kavo_dashboard_hotkey_migrated_legacy_v1";
constexpr auto kMigratedDashboardShortcut = "shift+option+d";

struct HotkeyProfileInfo
{
    const char* defaultsKey;
    const char* defaultShortcut;
};

HotkeyProfileInfo hotkeyProfileInfo(HotkeyProfile profile)
{
    switch (profile) {
    case HotkeyProfile::quickPanel:
        // Ctrl+Alt+Space: Super+Shift+Space switches input sources on GNOME, and no desktop binds this.
        return {"global_hotkey", "cmd+option+space"};
    case HotkeyProfile::dashboard:
        return {"dashboard_hotkey", "shift+option+d"};
    case HotkeyProfile::screenContext:
        return {"screen_context_hotkey", "shift+option+s"};
    }
    return {"global_hotkey", "cmd+option+space"};
}

// Letters and digits with the key codes of the ANSI keyboard layout.
const QHash<QChar, quint32>& shortcutKeyCodes()
{
    static const QHash<QChar, quint32> table{
        {'a', 0},  {'s', 1},  {'d', 2},  {'f', 3},  {'h', 4},  {'g', 5},  {'z', 6},  {'x', 7},  {'c', 8},
        {'v', 9},  {'b', 11}, {'q', 12}, {'w', 13}, {'e', 14}, {'r', 15}, {'y', 16}, {'t', 17}, {'1', 18},
        {'2', 19}, {'3', 20}, {'4', 21}, {'6', 22}, {'5', 23}, {'9', 25}, {'7', 26}, {'8', 28}, {'0', 29},
        {'o', 31}, {'u', 32}, {'i', 34}, {'p', 35}, {'l', 37}, {'j', 38}, {'k', 40}, {'n', 45}, {'m', 46},
    };
    return table;
}

const QSet<QString>& legacyDashboardShortcuts()
{
    static const QSet<QString> legacy{"cmd+shift+d",     "command+shift+d",        "cmd+option+shift+d",
                                      "command+option+shift+d", "cmd+alt+shift+d", "command+alt+shift+d"};
    return legacy;
}

bool isShortcutModifierWord(const QString& piece)
{
    static const QSet<QString> words{"cmd", "command", "shift", "alt", "option", "ctrl", "control"};
    return words.contains(piece);
}

// The grammar's key of a Qt key: letters, digits and the four named keys.
std::optional<quint32> keyCodeForQtKey(int key)
{
    switch (key) {
    case Qt::Key_Space:
        return HotkeyManager::kSpaceKeyCode;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return HotkeyManager::kReturnKeyCode;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return HotkeyManager::kTabKeyCode;
    case Qt::Key_Escape:
        return HotkeyManager::kEscapeKeyCode;
    default:
        break;
    }
    if (key > 0 && key < 0x80) {
        const auto it = shortcutKeyCodes().constFind(QChar(key).toLower());
        if (it != shortcutKeyCodes().constEnd())
            return *it;
    }
    return std::nullopt;
}

// ⌘ = Ctrl, ⇧ = Shift, ⌥ = Alt, ⌃ = Meta (Super).
quint32 modifierBitsForQt(Qt::KeyboardModifiers modifiers)
{
    quint32 bits = 0;
    if (modifiers & Qt::ControlModifier)
        bits |= HotkeyManager::kCommandBit;
    if (modifiers & Qt::ShiftModifier)
        bits |= HotkeyManager::kShiftBit;
    if (modifiers & Qt::AltModifier)
        bits |= HotkeyManager::kOptionBit;
    if (modifiers & Qt::MetaModifier)
        bits |= HotkeyManager::kControlBit;
    return bits;
}

Qt::KeyboardModifiers qtModifiersForBits(quint32 bits)
{
    Qt::KeyboardModifiers modifiers;
    if (bits & HotkeyManager::kCommandBit)
        modifiers |= Qt::ControlModifier;
    if (bits & HotkeyManager::kShiftBit)
        modifiers |= Qt::ShiftModifier;
    if (bits & HotkeyManager::kOptionBit)
        modifiers |= Qt::AltModifier;
    if (bits & HotkeyManager::kControlBit)
        modifiers |= Qt::MetaModifier;
    return modifiers;
}

QPointer<HotkeyManager>& currentHotkeyManager(HotkeyProfile profile)
{
    static QPointer<HotkeyManager> managers[3];
    return managers[int(profile)];
}

// Hot-key id → the manager whose grab it is; entries outlive their manager and then do nothing.
QHash<quint32, QPointer<HotkeyManager>>& hotKeyHandlers()
{
    static QHash<quint32, QPointer<HotkeyManager>> handlers;
    return handlers;
}

std::function<void(HotkeyProfile)>& installedDefaultHotkeyActions()
{
    static std::function<void(HotkeyProfile)> actions;
    return actions;
}

} // namespace

HotkeyManager::HotkeyManager(HotkeyProfile profile, QObject* parent)
    : QObject(parent), m_profile(profile), m_key(storedShortcut(profile))
{
    currentHotkeyManager(profile) = this;
    onTrigger = defaultTrigger(profile);
    // Screen capture is taken only while the user has it switched on, whoever flips the switch.
    if (profile == HotkeyProfile::screenContext) {
        UserDefaults::standard().observe(kScreenContextEnabledHotkeyKey, this, [this] {
            if (!isScreenContextSwitchedOn())
                unregister();
            else if (!m_didStart)
                start();
        });
    }
}

bool HotkeyManager::isScreenContextSwitchedOn()
{
    return UserDefaults::standard().boolValue(kScreenContextEnabledHotkeyKey);
}

bool HotkeyManager::mayGrab() const
{
    return m_profile != HotkeyProfile::screenContext || isScreenContextSwitchedOn();
}

HotkeyManager::~HotkeyManager()
{
    if (m_hotKeyGrabbed)
        X11HotkeyGrab::shared().ungrab(hotKeyID());
    if (m_localMonitorActive && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

QString HotkeyManager::storedShortcut(HotkeyProfile profile)
{
    const HotkeyProfileInfo info = hotkeyProfileInfo(profile);
    UserDefaults& defaults = UserDefaults::standard();
    const QString stored = defaults.stringValue(info.defaultsKey).trimmed();
    if (profile == HotkeyProfile::dashboard && !defaults.boolValue(kDashboardMigratedKey)) {
        defaults.setValue(kDashboardMigratedKey, true);
        const QString candidate = (stored.isEmpty() ? QString::fromLatin1(info.defaultShortcut) : stored).toLower();
        if (legacyDashboardShortcuts().contains(candidate)) {
            defaults.setValue(info.defaultsKey, QString::fromLatin1(kMigratedDashboardShortcut));
            return QString::fromLatin1(kMigratedDashboardShortcut);
        }
    }
    return stored.isEmpty() ? QString::fromLatin1(info.defaultShortcut) : stored;
}

std::optional<ParsedShortcut> HotkeyManager::parseShortcut(const QString& text)
{
    QStringList pieces;
    for (const QString& raw : text.toLower().split(QLatin1Char('+'), Qt::SkipEmptyParts)) {
        const QString piece = raw.trimmed();
        if (!piece.isEmpty())
            pieces << piece;
    }
    if (pieces.isEmpty())
        return std::nullopt;
    ParsedShortcut parsed;
    for (const QString& piece : pieces) {
        if (piece == "cmd" || piece == "command")
            parsed.modifiers |= kCommandBit;
        else if (piece == "shift")
            parsed.modifiers |= kShiftBit;
        else if (piece == "alt" || piece == "option")
            parsed.modifiers |= kOptionBit;
        else if (piece == "ctrl" || piece == "control")
            parsed.modifiers |= kControlBit;
    }
    auto keyPiece = std::find_if(pieces.crbegin(), pieces.crend(), [](const QString& p) { return !isShortcutModifierWord(p); });
    if (keyPiece == pieces.crend())
        return std::nullopt;
    const QString& key = *keyPiece;
    if (key == "space")
        parsed.keyCode = kSpaceKeyCode;
    else if (key == "enter" || key == "return")
        parsed.keyCode = kReturnKeyCode;
    else if (key == "tab")
        parsed.keyCode = kTabKeyCode;
    else if (key == "esc" || key == "escape")
        parsed.keyCode = kEscapeKeyCode;
    else if (key.size() == 1 && shortcutKeyCodes().contains(key.at(0)))
        parsed.keyCode = shortcutKeyCodes().value(key.at(0));
    else
        return std::nullopt;
    return parsed;
}

// Written order, each piece in the desktop's own key names ("Super+Shift+Space").
QString HotkeyManager::shortcutDisplayString(const QString& text)
{
    QStringList shown;
    for (const QString& raw : text.toLower().split(QLatin1Char('+'), Qt::SkipEmptyParts)) {
        const QString piece = raw.trimmed();
        if (piece == "cmd" || piece == "command")
            shown << QStringLiteral("Ctrl");
        else if (piece == "shift")
            shown << QStringLiteral("Shift");
        else if (piece == "option" || piece == "alt")
            shown << QStringLiteral("Alt");
        else if (piece == "control" || piece == "ctrl")
            shown << QLatin1String(ShortcutText::metaKeyName);
        else if (piece == "space")
            shown << QStringLiteral("Space");
        else if (piece == "return" || piece == "enter")
            shown << QStringLiteral("Return");
        else if (piece == "tab")
            shown << QStringLiteral("Tab");
        else if (piece == "esc" || piece == "escape")
            shown << QStringLiteral("Esc");
        else
            shown << piece.toUpper();
    }
    const QString result = shown.join(QLatin1Char('+'));
    return result.isEmpty() ? text : result;
}

std::optional<Qt::Key> HotkeyManager::keyEquivalent(quint32 keyCode)
{
    switch (keyCode) {
    case kReturnKeyCode:
        return Qt::Key_Return;
    case kTabKeyCode:
        return Qt::Key_Tab;
    case kSpaceKeyCode:
        return Qt::Key_Space;
    case kEscapeKeyCode:
        return Qt::Key_Escape;
    default:
        break;
    }
    for (auto it = shortcutKeyCodes().constBegin(); it != shortcutKeyCodes().constEnd(); ++it) {
        if (it.value() == keyCode)
            return Qt::Key(it.key().toUpper().unicode());
    }
    return std::nullopt;
}

QKeySequence HotkeyManager::keyboardShortcut() const
{
    const std::optional<ParsedShortcut> parsed = parseShortcut(m_key);
    if (!parsed)
        return {};
    const std::optional<Qt::Key> key = keyEquivalent(parsed->keyCode);
    if (!key)
        return {};
    return QKeySequence(QKeyCombination(qtModifiersForBits(parsed->modifiers), *key));
}

std::optional<QString> HotkeyManager::shortcutStringFromKeyEvent(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    QStringList pieces;
    if (modifiers & Qt::ControlModifier)
        pieces << QStringLiteral("cmd");
    else if (!(modifiers & (Qt::AltModifier | Qt::MetaModifier)))
        return std::nullopt; // shift alone is not enough
    if (modifiers & Qt::ShiftModifier)
        pieces << QStringLiteral("shift");
    if (modifiers & Qt::AltModifier)
        pieces << QStringLiteral("option");
    if (modifiers & Qt::MetaModifier)
        pieces << QStringLiteral("control");

    const int key = event.key();
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        pieces << QStringLiteral("return");
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        pieces << QStringLiteral("tab");
        break;
    case Qt::Key_Space:
        pieces << QStringLiteral("space");
        break;
    case Qt::Key_Escape:
        pieces << QStringLiteral("escape");
        break;
    default:
        // The key's own character, whatever the modifiers made of the text.
        if (key <= 0x20 || key >= 0x110000)
            return std::nullopt;
        const char32_t character = char32_t(key);
        pieces << QString::fromUcs4(&character, 1).toLower();
    }
    return pieces.join(QLatin1Char('+'));
}

void HotkeyManager::setStatus(RegistrationStatus status)
{
    if (m_status == status)
        return;
    m_status = status;
    emit registrationStatusChanged();
}

void HotkeyManager::setLocalMonitorActive(bool active)
{
    if (m_localMonitorActive == active)
        return;
    m_localMonitorActive = active;
    emit localMonitorActiveChanged();
}

void HotkeyManager::setEventHandlerReady(bool ready)
{
    if (m_eventHandlerReady == ready)
        return;
    m_eventHandlerReady = ready;
    emit carbonEventHandlerReadyChanged();
}

void HotkeyManager::start()
{
    unregister();
    if (!mayGrab())
        return;
    m_didStart = true;
    registerHotKey();
    installLocalKeyMonitor();
}

void HotkeyManager::refreshIfStarted()
{
    if (!m_didStart)
        return;
    installLocalKeyMonitor();
    if (m_status.kind() != RegistrationStatus::Kind::registered)
        registerHotKey();
}

void HotkeyManager::registerHotKey()
{
    const std::optional<ParsedShortcut> parsed = parseShortcut(m_key);
    const std::optional<Qt::Key> key = parsed ? keyEquivalent(parsed->keyCode) : std::nullopt;
    if (!parsed || !key) {
        setStatus(RegistrationStatus::unavailable(kUnparsableStatus));
        return;
    }
    X11HotkeyGrab& grab = X11HotkeyGrab::shared();
    const bool ready = grab.ensureEventFilter();
    setEventHandlerReady(ready);
    if (!ready) {
        setStatus(RegistrationStatus::unavailable(kNoEventHandlerStatus));
        registerThroughPortal(*key, qtModifiersForBits(parsed->modifiers));
        return;
    }
    static const bool dispatchConnected = [] {
        QObject::connect(&X11HotkeyGrab::shared(), &X11HotkeyGrab::pressed, &X11HotkeyGrab::shared(),
                         &HotkeyManager::dispatchHotKey);
        return true;
    }();
    Q_UNUSED(dispatchConnected);

    const int result = grab.grab(hotKeyID(), *key, qtModifiersForBits(parsed->modifiers));
    if (result != 0) {
        m_hotKeyGrabbed = false;
        setStatus(RegistrationStatus::unavailable(result));
        return;
    }
    m_hotKeyGrabbed = true;
    hotKeyHandlers().insert(hotKeyID(), this);
    setStatus(RegistrationStatus::registered());
}

QString HotkeyManager::portalShortcutID() const
{
    switch (m_profile) {
    case HotkeyProfile::quickPanel:
        return QStringLiteral("quick-panel");
    case HotkeyProfile::dashboard:
        return QStringLiteral("dashboard");
    case HotkeyProfile::screenContext:
        return QStringLiteral("screen-context");
    }
    return QString();
}

void HotkeyManager::registerThroughPortal(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    if (!DesktopPortal::isWaylandSession())
        return;
    const QString trigger = PortalGlobalShortcuts::triggerText(key, modifiers);
    if (trigger.isEmpty())
        return;
    PortalGlobalShortcuts& portal = PortalGlobalShortcuts::shared();
    const QString id = portalShortcutID();
    disconnect(&portal, nullptr, this, nullptr);
    connect(&portal, &PortalGlobalShortcuts::bound, this, [this, id](const QString& boundID, bool ok) {
        if (boundID == id && ok)
            setStatus(RegistrationStatus::registered());
    });
    connect(&portal, &PortalGlobalShortcuts::activated, this, [this, id](const QString& activatedID) {
        if (activatedID == id && m_status.kind() == RegistrationStatus::Kind::registered)
            fire();
    });
    const char* descriptions[] = {QT_TR_NOOP("Open or close the quick panel"), QT_TR_NOOP("Show or hide the dashboard"),
                                  QT_TR_NOOP("Capture the screen for the agent")};
    portal.bind(id, tr(descriptions[int(m_profile)]), trigger);
}

void HotkeyManager::dispatchHotKey(quint32 id)
{
    const QPointer<HotkeyManager> manager = hotKeyHandlers().value(id);
    if (manager)
        manager->fire();
}

void HotkeyManager::installLocalKeyMonitor()
{
    auto* app = QCoreApplication::instance();
    if (!app)
        return;
    app->removeEventFilter(this);
    app->installEventFilter(this);
    setLocalMonitorActive(true);
}

void HotkeyManager::unregister()
{
    if (m_hotKeyGrabbed)
        X11HotkeyGrab::shared().ungrab(hotKeyID());
    if (DesktopPortal::isWaylandSession())
        PortalGlobalShortcuts::shared().unbind(portalShortcutID());
    m_hotKeyGrabbed = false;
    if (m_localMonitorActive && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    hotKeyHandlers().remove(hotKeyID());
    m_didStart = false;
    setStatus(RegistrationStatus::inactive());
    setLocalMonitorActive(false);
}

void HotkeyManager::updateShortcut(const QString& text)
{
    const QString shortcut = text.trimmed().toLower();
    if (shortcut.isEmpty() || !parseShortcut(shortcut))
        return;
    const bool changed = m_key != shortcut;
    m_key = shortcut;
    UserDefaults::standard().setValue(hotkeyProfileInfo(m_profile).defaultsKey, shortcut);
    if (changed)
        emit keyChanged();
    unregister();
    if (!mayGrab())
        return; // stored for when the switch is turned on
    m_didStart = true;
    registerHotKey();
    installLocalKeyMonitor();
}

bool HotkeyManager::matches(const QKeyEvent& event) const
{
    const std::optional<ParsedShortcut> parsed = parseShortcut(m_key);
    if (!parsed)
        return false;
    const std::optional<quint32> code = keyCodeForQtKey(event.key());
    return code && *code == parsed->keyCode && modifierBitsForQt(event.modifiers()) == parsed->modifiers;
}

bool HotkeyManager::eventFilter(QObject* watched, QEvent* event)
{
    // One widget sees each key press (the window gets it first, so skip it there).
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    const auto* keyEvent = static_cast<QKeyEvent*>(event);
    if (keyEvent->isAutoRepeat() || !matches(*keyEvent))
        return false;
    if (shouldDeferTrigger && shouldDeferTrigger())
        return false; // the application's own key handling gets it
    fire();
    return true;
}

void HotkeyManager::fire()
{
    if (shouldDeferTrigger && shouldDeferTrigger())
        return;
    if (onTrigger)
        onTrigger();
}

void HotkeyManager::refreshAllRegistrations()
{
    QList<HotkeyProfile> profiles{HotkeyProfile::quickPanel, HotkeyProfile::dashboard};
    if (isScreenContextSwitchedOn())
        profiles << HotkeyProfile::screenContext;
    for (HotkeyProfile profile : profiles) {
        HotkeyManager* manager = currentHotkeyManager(profile);
        if (!manager)
            continue;
        if (manager->didStart())
            manager->refreshIfStarted();
        else
            manager->start();
    }
}

std::function<void()> HotkeyManager::defaultTrigger(HotkeyProfile profile)
{
    return [profile] {
        if (const std::function<void(HotkeyProfile)>& actions = installedDefaultHotkeyActions())
            actions(profile);
    };
}

void HotkeyManager::setDefaultActions(std::function<void(HotkeyProfile)> actions)
{
    installedDefaultHotkeyActions() = std::move(actions);
}

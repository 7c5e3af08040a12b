#include "platform/X11HotkeyGrab.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr xcb_keysym_t kKeysymSpace = 0x0020;
constexpr xcb_keysym_t kKeysymReturn = 0xff0d;
constexpr xcb_keysym_t kKeysymTab = 0xff09;
constexpr xcb_keysym_t kKeysymEscape = 0xff1b;
constexpr xcb_keysym_t kKeysymAltL = 0xffe9;
constexpr xcb_keysym_t kKeysymSuperL = 0xffeb;
constexpr xcb_keysym_t kKeysymNumLock = 0xff7f;

// The keys a global shortcut can name: letters, digits and four named keys.
xcb_keysym_t keysymForQtKey(Qt::Key key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return xcb_keysym_t('a' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return xcb_keysym_t('0' + (key - Qt::Key_0));
    switch (key) {
    case Qt::Key_Space:
        return kKeysymSpace;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return kKeysymReturn;
    case Qt::Key_Tab:
        return kKeysymTab;
    case Qt::Key_Escape:
        return kKeysymEscape;
    default:
        return 0;
    }
}

struct KeySymbolsDeleter
{
    void operator()(xcb_key_symbols_t* symbols) const { xcb_key_symbols_free(symbols); }
};
using KeySymbols = std::unique_ptr<xcb_key_symbols_t, KeySymbolsDeleter>;

QList<quint8> keycodesForKeysym(xcb_key_symbols_t* symbols, xcb_keysym_t keysym)
{
    QList<quint8> codes;
    if (!symbols || keysym == 0)
        return codes;
    xcb_keycode_t* found = xcb_key_symbols_get_keycode(symbols, keysym);
    for (xcb_keycode_t* code = found; code && *code != XCB_NO_SYMBOL; ++code) {
        if (!codes.contains(*code))
            codes << *code;
    }
    std::free(found);
    return codes;
}

} // namespace

X11HotkeyGrab& X11HotkeyGrab::shared()
{
    static X11HotkeyGrab* grabber = new X11HotkeyGrab;
    return *grabber;
}

xcb_connection_t* X11HotkeyGrab::connection() const
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

quint32 X11HotkeyGrab::rootWindow() const
{
    xcb_connection_t* c = connection();
    if (!c)
        return 0;
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    return screens.rem > 0 ? screens.data->root : 0;
}

bool X11HotkeyGrab::ensureEventFilter()
{
    if (!connection() || rootWindow() == 0)
        return false;
    if (!m_filterInstalled) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_filterInstalled = true;
    }
    return true;
}

X11HotkeyGrab::ModifierMasks X11HotkeyGrab::modifierMasks() const
{
    ModifierMasks masks;
    xcb_connection_t* c = connection();
    const KeySymbols symbols(xcb_key_symbols_alloc(c));
    const xcb_get_modifier_mapping_cookie_t cookie = xcb_get_modifier_mapping(c);
    std::unique_ptr<xcb_get_modifier_mapping_reply_t, decltype(&std::free)> reply(
        xcb_get_modifier_mapping_reply(c, cookie, nullptr), &std::free);
    if (!reply || !symbols)
        return masks;
    const xcb_keycode_t* map = xcb_get_modifier_mapping_keycodes(reply.get());
    const int perModifier = reply->keycodes_per_modifier;
    // The mask of the modifier (of the eight) whose keys include the key of `keysym`.
    auto maskOf = [&](xcb_keysym_t keysym, quint16 fallback) -> quint16 {
        const QList<quint8> codes = keycodesForKeysym(symbols.get(), keysym);
        for (int modifier = 0; modifier < 8; ++modifier) {
            for (int i = 0; i < perModifier; ++i) {
                const xcb_keycode_t code = map[modifier * perModifier + i];
                if (code != 0 && codes.contains(code))
                    return quint16(1u << modifier);
            }
        }
        return fallback;
    };
    masks.alt = maskOf(kKeysymAltL, masks.alt);
    masks.super = maskOf(kKeysymSuperL, masks.super);
    masks.numLock = maskOf(kKeysymNumLock, masks.numLock);
    return masks;
}

QList<quint16> X11HotkeyGrab::lockVariants(const ModifierMasks& masks) const
{
    const quint16 caps = XCB_MOD_MASK_LOCK;
    return {0, caps, masks.numLock, quint16(caps | masks.numLock)};
}

int X11HotkeyGrab::grab(quint32 id, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    ungrab(id);
    if (!ensureEventFilter())
        return kNoConnectionStatus;
    xcb_connection_t* c = connection();
    const ModifierMasks masks = modifierMasks();

    Grab grab;
    const KeySymbols symbols(xcb_key_symbols_alloc(c));
    grab.keycodes = keycodesForKeysym(symbols.get(), keysymForQtKey(key));
    if (grab.keycodes.isEmpty())
        return XCB_VALUE; // the keyboard map has no key for it
    if (modifiers & Qt::ShiftModifier)
        grab.modifiers |= XCB_MOD_MASK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        grab.modifiers |= XCB_MOD_MASK_CONTROL;
    if (modifiers & Qt::AltModifier)
        grab.modifiers |= masks.alt;
    if (modifiers & Qt::MetaModifier)
        grab.modifiers |= masks.super;

    // Checked requests: a grab another client holds fails with BadAccess.
    const xcb_window_t root = rootWindow();
    QList<xcb_void_cookie_t> cookies;
    for (quint8 code : grab.keycodes) {
        for (quint16 variant : lockVariants(masks)) {
            cookies << xcb_grab_key_checked(c, 1, root, grab.modifiers | variant, code, XCB_GRAB_MODE_ASYNC,
                                            XCB_GRAB_MODE_ASYNC);
        }
    }
    int status = 0;
    for (const xcb_void_cookie_t& cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
            if (status == 0)
                status = error->error_code;
            std::free(error);
        }
    }
    if (status != 0) {
        releaseGrab(grab); // ungrabbing only ever releases this client's own grabs
        xcb_flush(c);
        return status;
    }
    m_grabs.insert(id, grab);
    return 0;
}

void X11HotkeyGrab::releaseGrab(const Grab& grab)
{
    xcb_connection_t* c = connection();
    if (!c)
        return;
    const xcb_window_t root = rootWindow();
    const QList<quint16> variants = lockVariants(modifierMasks());
    for (quint8 code : grab.keycodes) {
        for (quint16 variant : variants)
            xcb_ungrab_key(c, code, root, grab.modifiers | variant);
    }
}

void X11HotkeyGrab::ungrab(quint32 id)
{
    const auto it = m_grabs.constFind(id);
    if (it == m_grabs.constEnd())
        return;
    const Grab grab = *it;
    m_grabs.erase(it);
    releaseGrab(grab);
    if (xcb_connection_t* c = connection())
        xcb_flush(c);
}

bool X11HotkeyGrab::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (m_grabs.isEmpty() || eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const quint8 type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    // Press and release share one layout.
    const auto* key = static_cast<const xcb_key_press_event_t*>(message);
    const bool onRoot = key->event == rootWindow();
    if (type == XCB_KEY_RELEASE) {
        // A grab reports the release to whichever of our windows has the focus by then (a panel
        // the press brought up, or a window of ours focused all along), so any release ends a hold;
        // one missed would take every later press for a repeat.
        bool ours = false;
        for (Grab& grab : m_grabs) {
            if (grab.keycodes.contains(key->detail)) {
                grab.held = false;
                grab.released = true;
                grab.releaseTime = key->time;
                ours = true;
            }
        }
        return ours && onRoot; // a release on our own window is that window's too
    }
    if (!onRoot)
        return false;
    const ModifierMasks masks = modifierMasks();
    const quint16 relevant = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | masks.alt | masks.super;
    for (auto it = m_grabs.begin(); it != m_grabs.end(); ++it) {
        Grab& grab = it.value();
        if (!grab.keycodes.contains(key->detail))
            continue;
        if ((key->state & relevant) != grab.modifiers)
            continue;
        // Auto-repeat comes as more presses, or as release/press pairs with one timestamp.
        const bool repeat = grab.held || (grab.released && grab.releaseTime == key->time);
        grab.held = true;
        if (!repeat) {
            const quint32 id = it.key();
            QMetaObject::invokeMethod(this, [this, id] { emit pressed(id); }, Qt::QueuedConnection);
        }
        return true;
    }
    return false;
}

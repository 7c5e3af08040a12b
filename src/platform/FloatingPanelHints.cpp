#include "platform/FloatingPanelHints.h"

#include "platform/WindowsOverFloatingPanel.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

xcb_atom_t floatingPanelAtom(xcb_connection_t* connection, const char* name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, quint16(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

xcb_connection_t* floatingPanelConnection(const QWidget* window)
{
    if (!window || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace

namespace FloatingPanelHints {

void apply(QWidget* window)
{
    WindowsOverFloatingPanel::watch(window);
    xcb_connection_t* connection = floatingPanelConnection(window);
    if (!connection)
        return;
    const xcb_window_t id = xcb_window_t(window->winId());
    std::vector<xcb_atom_t> states;
    for (const char* name : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        const xcb_atom_t atom = floatingPanelAtom(connection, name);
        if (atom != XCB_ATOM_NONE)
            states.push_back(atom);
    }
    const xcb_atom_t wmState = floatingPanelAtom(connection, "_NET_WM_STATE");
    if (wmState != XCB_ATOM_NONE)
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, wmState, XCB_ATOM_ATOM, 32, quint32(states.size()), states.data());
    const xcb_atom_t desktop = floatingPanelAtom(connection, "_NET_WM_DESKTOP");
    const quint32 allDesktops = 0xFFFFFFFF;
    if (desktop != XCB_ATOM_NONE)
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    xcb_flush(connection);
}

void keepAboveOnMap(QWidget* window)
{
    xcb_connection_t* connection = floatingPanelConnection(window);
    if (!connection)
        return;
    const xcb_window_t id = xcb_window_t(window->winId());
    const xcb_atom_t wmState = floatingPanelAtom(connection, "_NET_WM_STATE");
    const xcb_atom_t above = floatingPanelAtom(connection, "_NET_WM_STATE_ABOVE");
    if (wmState == XCB_ATOM_NONE || above == XCB_ATOM_NONE)
        return;
    // Qt adds its own states to these when it maps the window.
    std::vector<xcb_atom_t> states;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, id, wmState, XCB_ATOM_ATOM, 0, 1024), nullptr);
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        states.assign(atoms, atoms + reply->value_len);
    }
    std::free(reply);
    if (std::find(states.cbegin(), states.cend(), above) != states.cend())
        return;
    states.push_back(above);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, wmState, XCB_ATOM_ATOM, 32, quint32(states.size()), states.data());
    xcb_flush(connection);
}

void takeKeyboardAtOnce(QWidget* window)
{
    xcb_connection_t* connection = floatingPanelConnection(window);
    if (!connection || !window->isVisible()) {
        if (window)
            window->activateWindow();
        return;
    }
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, xcb_window_t(window->winId()), XCB_CURRENT_TIME);
    xcb_flush(connection);
}

namespace {

// A mapped window's state is the window manager's: it is asked, as the desktop standard says.
void askAboveState(QWidget* window, bool above)
{
    xcb_connection_t* connection = floatingPanelConnection(window);
    if (!connection)
        return;
    const xcb_atom_t wmState = floatingPanelAtom(connection, "_NET_WM_STATE");
    const xcb_atom_t aboveAtom = floatingPanelAtom(connection, "_NET_WM_STATE_ABOVE");
    if (wmState == XCB_ATOM_NONE || aboveAtom == XCB_ATOM_NONE)
        return;
    constexpr quint32 kRemoveState = 0;
    constexpr quint32 kAddState = 1;
    constexpr quint32 kFromApplication = 1;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window->winId());
    message.type = wmState;
    message.data.data32[0] = above ? kAddState : kRemoveState;
    message.data.data32[1] = aboveAtom;
    message.data.data32[2] = 0;
    message.data.data32[3] = kFromApplication;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
}

} // namespace

void holdAbove(QWidget* window)
{
    askAboveState(window, true);
}

void releaseAbove(QWidget* window)
{
    askAboveState(window, false);
}

} // namespace FloatingPanelHints

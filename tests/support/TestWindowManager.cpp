#include "support/TestWindowManager.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QString>
#include <QTest>
#include <QWidget>

#include <sys/prctl.h>
#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

bool windowManagerIsRunning()
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    bool running = false;
    if (!xcb_connection_has_error(connection)) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        static const char name[] = "_NET_SUPPORTING_WM_CHECK";
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof(name) - 1, name), nullptr);
        if (atom && atom->atom != XCB_ATOM_NONE) {
            xcb_get_property_reply_t* property = xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
            running = property && xcb_get_property_value_length(property) == 4;
            std::free(property);
        }
        std::free(atom);
    }
    xcb_disconnect(connection);
    return running;
}

// Whether the window manager frames a window mapped now. It names itself before it takes map
// requests, and a window mapped in between stays unmapped and unexposed; the probe is mapped
// again until it is framed (reparented), so the windows a test maps after it are shown.
bool windowManagerFramesWindows(const QDeadlineTimer& deadline)
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t probe = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    bool framed = false;
    while (!framed && !deadline.hasExpired()) {
        xcb_map_window(connection, probe);
        xcb_flush(connection);
        QDeadlineTimer mapWait(1000);
        while (!framed && !mapWait.hasExpired()) {
            xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, probe), nullptr);
            framed = tree && tree->parent != screen->root;
            std::free(tree);
            if (!framed)
                QTest::qWait(20);
        }
    }
    xcb_destroy_window(connection, probe);
    xcb_flush(connection);
    xcb_disconnect(connection);
    return framed;
}

} // namespace

WindowManager::~WindowManager()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
}

bool WindowManager::start(QString* error)
{
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_process.setProgram(QStringLiteral("openbox"));
    m_process.setArguments({QStringLiteral("--sm-disable")});
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(QProcess::nullDevice());
    m_process.start();
    if (!m_process.waitForStarted(10000)) {
        *error = QStringLiteral("openbox did not start (is the openbox package installed?): ") + m_process.errorString();
        return false;
    }
    QDeadlineTimer deadline(15000);
    while (!windowManagerIsRunning()) {
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning) {
            *error = QStringLiteral("openbox did not take the display");
            return false;
        }
        QTest::qWait(50);
    }
    if (!windowManagerFramesWindows(deadline)) {
        *error = QStringLiteral("openbox did not frame a window");
        return false;
    }
    return true;
}

namespace {

xcb_connection_t* windowManagerTestConnection()
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t windowManagerTestAtom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, quint16(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The values of a property of 32-bit items (windows, atoms) of `window`.
QList<quint32> windowManagerTestProperty(xcb_window_t window, const char* name, xcb_atom_t type)
{
    xcb_connection_t* connection = windowManagerTestConnection();
    if (!connection)
        return {};
    const xcb_atom_t atom = windowManagerTestAtom(connection, name);
    if (atom == XCB_ATOM_NONE)
        return {};
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, atom, type, 0, 1024), nullptr);
    QList<quint32> values;
    if (reply) {
        const auto* items = static_cast<const quint32*>(xcb_get_property_value(reply));
        for (int i = 0; i < xcb_get_property_value_length(reply) / int(sizeof(quint32)); ++i)
            values.append(items[i]);
        std::free(reply);
    }
    return values;
}

} // namespace

QList<xcb_window_t> windowStackingOrder()
{
    xcb_connection_t* connection = windowManagerTestConnection();
    if (!connection)
        return {};
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    QList<xcb_window_t> order;
    for (quint32 window : windowManagerTestProperty(root, "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW))
        order.append(xcb_window_t(window));
    return order;
}

bool windowStackedAbove(const QWidget& upper, const QWidget& lower)
{
    const QList<xcb_window_t> order = windowStackingOrder();
    const qsizetype up = order.indexOf(xcb_window_t(upper.winId()));
    const qsizetype down = order.indexOf(xcb_window_t(lower.winId()));
    return up >= 0 && down >= 0 && up > down;
}

xcb_atom_t windowManagerAtom(const char* name)
{
    xcb_connection_t* connection = windowManagerTestConnection();
    return connection ? windowManagerTestAtom(connection, name) : xcb_atom_t(XCB_ATOM_NONE);
}

QList<xcb_atom_t> windowStates(const QWidget& window)
{
    QList<xcb_atom_t> states;
    for (quint32 state : windowManagerTestProperty(xcb_window_t(window.winId()), "_NET_WM_STATE", XCB_ATOM_ATOM))
        states.append(xcb_atom_t(state));
    return states;
}

bool windowKeptAbove(const QWidget& window)
{
    return windowStates(window).contains(windowManagerAtom("_NET_WM_STATE_ABOVE"));
}

bool windowManagerCaughtUp(const QWidget& managed)
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    const xcb_window_t window = xcb_window_t(managed.winId());
    const xcb_atom_t wmState = windowManagerTestAtom(connection, "_NET_WM_STATE");
    const xcb_atom_t skipPager = windowManagerTestAtom(connection, "_NET_WM_STATE_SKIP_PAGER");
    const quint32 propertyChanges = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &propertyChanges);
    // Toggled twice: each is a change the window manager writes, and the window ends as it was.
    constexpr quint32 kToggleState = 2;
    constexpr quint32 kFromApplication = 1;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = wmState;
    message.data.data32[0] = kToggleState;
    message.data.data32[1] = skipPager;
    message.data.data32[3] = kFromApplication;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    for (int twice = 0; twice < 2; ++twice)
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
    int answers = 0;
    const QDeadlineTimer deadline(15000);
    while (answers < 2 && !deadline.hasExpired() && !xcb_connection_has_error(connection)) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                if (change->window == window && change->atom == wmState)
                    ++answers;
            }
            std::free(event);
        }
        if (answers < 2)
            QTest::qWait(5);
    }
    xcb_disconnect(connection);
    return answers >= 2;
}

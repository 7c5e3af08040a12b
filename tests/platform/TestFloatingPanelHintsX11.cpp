#include "platform/FloatingPanelHints.h"
#include "support/TestRegistry.h"

#include <QGuiApplication>
#include <QTest>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

xcb_atom_t floatingHintsTestAtom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, quint16(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace

class TestFloatingPanelHintsX11 : public QObject
{
    Q_OBJECT

private slots:
    void marksThePanelAboveOnEveryDesktop()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QWidget panel(nullptr, Qt::Tool | Qt::FramelessWindowHint);
        panel.resize(200, 100);
        FloatingPanelHints::apply(&panel);
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t* connection = x11->connection();
        const xcb_atom_t state = floatingHintsTestAtom(connection, "_NET_WM_STATE");
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, xcb_window_t(panel.winId()), state, XCB_ATOM_ATOM, 0, 16), nullptr);
        QVERIFY(reply);
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / int(sizeof(xcb_atom_t));
        QList<xcb_atom_t> states(atoms, atoms + count);
        std::free(reply);
        QVERIFY(states.contains(floatingHintsTestAtom(connection, "_NET_WM_STATE_ABOVE")));
        QVERIFY(states.contains(floatingHintsTestAtom(connection, "_NET_WM_STATE_STICKY")));
        QVERIFY(states.contains(floatingHintsTestAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR")));
    }
};

KAVO_X11_TEST(TestFloatingPanelHintsX11)
#include "TestFloatingPanelHintsX11.moc"

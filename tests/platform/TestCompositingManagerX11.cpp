#include "platform/CompositingManager.h"
#include "support/TestRegistry.h"

#include <QGuiApplication>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

// The compositing manager check reads the owner of the screen's compositing selection, as it is
// at the time of asking.
class TestCompositingManagerX11 : public QObject
{
    Q_OBJECT

private slots:
    void followsTheSelectionOwner()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        // A bare X server: nobody composites.
        QVERIFY(!CompositingManager::isRunning());

        // A window claims the selection, as a compositing manager does when it starts.
        xcb_connection_t* connection = qApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        const xcb_window_t owner = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, owner, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, 13, "_NET_WM_CM_S0"), nullptr), &std::free);
        QVERIFY(atom);
        xcb_set_selection_owner(connection, owner, atom->atom, XCB_CURRENT_TIME);
        QVERIFY(CompositingManager::isRunning());

        // It stops.
        xcb_destroy_window(connection, owner);
        QVERIFY(!CompositingManager::isRunning());
    }
};

KAVO_X11_TEST(TestCompositingManagerX11)
#include "TestCompositingManagerX11.moc"

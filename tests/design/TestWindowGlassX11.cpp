#include "design/ModernCanvasGlass.h"
#include "design/PaperWindowChrome.h"
#include "support/TestRegistry.h"

#include <QGuiApplication>
#include <QTest>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

// Under a compositor that only blends (the X11 compositing selection owned, as under Wayland) the
// modern canvas stays opaque: nothing draws behind it, so the desktop would show through the text.
class TestWindowGlassX11 : public QObject
{
    Q_OBJECT

private slots:
    void aBlendingCompositorLeavesTheCanvasOpaque()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        xcb_connection_t* connection = qApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        const xcb_window_t owner = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, owner, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, 13, "_NET_WM_CM_S0"), nullptr), &std::free);
        QVERIFY(atom);
        xcb_set_selection_owner(connection, owner, atom->atom, XCB_CURRENT_TIME);
        xcb_flush(connection);

        QWidget window;
        auto* content = new QWidget(&window);
        const QColor canvas(0x21, 0x22, 0x23);
        auto* chrome = new PaperWindowChrome(content, true, true, true, canvas);
        QTRY_COMPARE(chrome->applyCount(), 1);
        QVERIFY(chrome->appliedState().opaque);
        QVERIFY(!window.testAttribute(Qt::WA_TranslucentBackground));
        QCOMPARE(window.palette().color(QPalette::Window), canvas);

        ModernCanvasGlass glass;
        glass.setTheme(KavoTheme::standard(), KavoAppearance::Dark);
        QVERIFY(!glass.isGlassAllowed());
        QCOMPARE(glass.layerOpacity(), 1.0);
        xcb_destroy_window(connection, owner);
    }
};

KAVO_X11_TEST(TestWindowGlassX11)
#include "TestWindowGlassX11.moc"

#include "design/ScreenRoom.h"
#include "design/WindowStaysOnScreen.h"
#include "support/TestRegistry.h"
#include "support/TestWindowManager.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr int kFreeAreaPanelHeight = 40;

xcb_atom_t freeAreaAtom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// A desktop panel along the screen's top edge that reserves its height, as a session's panel
// started after the application does.
class TopPanel
{
public:
    TopPanel()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
    }
    ~TopPanel() { xcb_disconnect(m_connection); }

    void show(int height)
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        const xcb_window_t panel = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, panel, screen->root, 0, 0, screen->width_in_pixels,
                          uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        const xcb_atom_t dock = freeAreaAtom(m_connection, "_NET_WM_WINDOW_TYPE_DOCK");
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, panel, freeAreaAtom(m_connection, "_NET_WM_WINDOW_TYPE"),
                            XCB_ATOM_ATOM, 32, 1, &dock);
        // left, right, top, bottom, then the start and end of each edge's strut.
        const uint32_t strut[12] = {0, 0, uint32_t(height), 0, 0, 0, 0, 0, 0, uint32_t(screen->width_in_pixels - 1), 0, 0};
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, panel, freeAreaAtom(m_connection, "_NET_WM_STRUT_PARTIAL"),
                            XCB_ATOM_CARDINAL, 32, 12, strut);
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, panel, freeAreaAtom(m_connection, "_NET_WM_STRUT"),
                            XCB_ATOM_CARDINAL, 32, 4, strut);
        xcb_map_window(m_connection, panel);
        xcb_flush(m_connection);
    }

private:
    xcb_connection_t* m_connection;
};

} // namespace

// A window as tall as the screen allows, shown before the desktop's top panel came up: once the
// panel reserves its edge, the window lies below it and ends above the screen's bottom, and its
// minimum leaves it room to.
class TestWindowFollowsFreeAreaX11 : public QObject
{
    Q_OBJECT
private:
    WindowManager m_windowManager;

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_windowManager.start(&error), qPrintable(error));
    }

    void aPanelThatComesLaterLeavesTheWindowWholeOnScreen()
    {
        QScreen* screen = QGuiApplication::primaryScreen();
        const QRect whole = screen->availableGeometry();
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* content = new QWidget(&window);
        layout->addWidget(content);
        // Asks for more than the screen holds, as the agreement and the wizard do.
        new ScreenFittedMinimum(content, QSize(680, 2000));
        // Placed once, and not looked at again: the panel comes long after the placement.
        new WindowStaysOnScreen(&window, 0);
        window.resize(QSize(1100, 2000).boundedTo(ScreenRoom::clientRoom(&window)));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(ScreenRoom::drawnFrame(&window) != window.geometry());
        QTRY_VERIFY(whole.contains(ScreenRoom::drawnFrame(&window)));

        TopPanel panel;
        panel.show(kFreeAreaPanelHeight);
        QTRY_COMPARE(screen->availableGeometry().top(), whole.top() + kFreeAreaPanelHeight);
        const QRect area = screen->availableGeometry();
        QTRY_VERIFY2(area.contains(ScreenRoom::drawnFrame(&window)),
                     qPrintable(QStringLiteral("frame %1,%2 %3x%4 in a free area from %5 to %6")
                                    .arg(ScreenRoom::drawnFrame(&window).x())
                                    .arg(ScreenRoom::drawnFrame(&window).y())
                                    .arg(ScreenRoom::drawnFrame(&window).width())
                                    .arg(ScreenRoom::drawnFrame(&window).height())
                                    .arg(area.top())
                                    .arg(area.bottom())));
        QVERIFY(window.minimumHeight() <= ScreenRoom::clientRoom(&window).height());
    }
};

KAVO_X11_TEST_ON_SCREEN(TestWindowFollowsFreeAreaX11, 1366, 768)
#include "TestWindowFollowsFreeAreaX11.moc"

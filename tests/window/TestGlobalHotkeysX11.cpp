#include "app/AppState.h"
#include "app/AwaitTask.h"
#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "platform/HotkeyManager.h"
#include "platform/PrivateTemp.h"
#include "platform/ScreenGrab.h"
#include "platform/UserDefaults.h"
#include "support/LiveChat.h"
#include "support/TestRegistry.h"
#include "window/HotkeyPanelActions.h"
#include "window/ScreenContextCapture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QScopeGuard>
#include <QTest>
#include <QWidget>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <optional>

namespace {

constexpr xcb_keysym_t kX11TestShiftL = 0xffe1;
constexpr xcb_keysym_t kX11TestAltL = 0xffe9;
constexpr xcb_keysym_t kX11TestSuperL = 0xffeb;
constexpr xcb_keysym_t kX11TestSpace = 0x20;
constexpr xcb_keysym_t kX11TestD = 0x64;
constexpr quint16 kX11TestAltMask = XCB_MOD_MASK_1;

// Another X client on the test's display: owns the focused window and types through XTest.
class OtherX11Client
{
public:
    OtherX11Client() : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_symbols = xcb_key_symbols_alloc(m_connection);
        m_window = xcb_generate_id(m_connection);
        // Property changes on it tell the server's clock (see serverTime).
        const quint32 events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, m_root, 600, 500, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        xcb_map_window(m_connection, m_window);
        sync();
        focus();
    }
    ~OtherX11Client()
    {
        if (m_symbols)
            xcb_key_symbols_free(m_symbols);
        xcb_disconnect(m_connection);
    }

    bool isConnected() const { return !xcb_connection_has_error(m_connection) && m_symbols; }

    bool hasFocus()
    {
        xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr);
        const bool focused = reply && reply->focus == m_window;
        std::free(reply);
        return focused;
    }

    xcb_keycode_t keycode(xcb_keysym_t keysym)
    {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_symbols, keysym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        return code;
    }

    // Holds the keys down in order, presses the last `repeats` times, then lets all go.
    void type(const QList<xcb_keysym_t>& keys, int repeats = 1)
    {
        press(keys, repeats);
        release(keys);
    }

    // A press after a release lands on a later server time, as a person's next press does: a
    // release and a press sharing one time are how the server sends a held key's repeat.
    void press(const QList<xcb_keysym_t>& keys, int repeats = 1)
    {
        awaitServerTimeAfter(m_releasedAt);
        for (int i = 0; i < keys.size(); ++i) {
            const int presses = i == keys.size() - 1 ? repeats : 1;
            for (int n = 0; n < presses; ++n)
                fake(XCB_KEY_PRESS, keycode(keys[i]));
        }
        sync();
    }

    void release(const QList<xcb_keysym_t>& keys)
    {
        for (auto it = keys.crbegin(); it != keys.crend(); ++it)
            fake(XCB_KEY_RELEASE, keycode(*it));
        sync();
        m_releasedAt = serverTime();
    }

    void focus()
    {
        xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, m_window, XCB_CURRENT_TIME);
        sync();
    }

    // Answers the X error code, 0 when the grab was taken.
    int grab(xcb_keysym_t keysym, quint16 modifiers)
    {
        xcb_generic_error_t* error = xcb_request_check(
            m_connection, xcb_grab_key_checked(m_connection, 1, m_root, modifiers, keycode(keysym), XCB_GRAB_MODE_ASYNC,
                                               XCB_GRAB_MODE_ASYNC));
        const int code = error ? error->error_code : 0;
        std::free(error);
        return code;
    }

    void ungrab(xcb_keysym_t keysym, quint16 modifiers)
    {
        xcb_ungrab_key(m_connection, keycode(keysym), m_root, modifiers);
        sync();
    }

    void movePointer(int x, int y)
    {
        xcb_warp_pointer(m_connection, XCB_NONE, m_root, 0, 0, 0, 0, qint16(x), qint16(y));
        sync();
    }

private:
    // The server's time now: that of a property change on our window (an empty append, which
    // changes nothing else). It is no earlier than any input event the server has handled.
    xcb_timestamp_t serverTime()
    {
        xcb_change_property(m_connection, XCB_PROP_MODE_APPEND, m_window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
        xcb_flush(m_connection);
        while (xcb_generic_event_t* event = xcb_wait_for_event(m_connection)) {
            const bool changed = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
            const xcb_timestamp_t time = changed ? reinterpret_cast<xcb_property_notify_event_t*>(event)->time : 0;
            std::free(event);
            if (changed)
                return time;
        }
        return 0; // the connection broke
    }

    void awaitServerTimeAfter(std::optional<xcb_timestamp_t> time)
    {
        if (!time)
            return;
        const QDeadlineTimer deadline(5000);
        while (serverTime() == *time && !deadline.hasExpired()) {
        }
    }

    void fake(quint8 type, xcb_keycode_t code) { xcb_test_fake_input(m_connection, type, code, XCB_CURRENT_TIME, m_root, 0, 0, 0); }
    void sync() { std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); }

    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
    xcb_window_t m_window = 0;
    xcb_key_symbols_t* m_symbols = nullptr;
    std::optional<xcb_timestamp_t> m_releasedAt;
};

// Gives the keyboard focus to a window of ours, as a window manager does on activation.
void focusOurWindow(const QWidget& window)
{
    xcb_connection_t* connection = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, xcb_window_t(window.winId()), XCB_CURRENT_TIME);
    xcb_flush(connection);
}

QByteArray lastPngOf(const QByteArray& multipartBody)
{
    const qsizetype start = multipartBody.indexOf("\x89PNG\r\n\x1a\n");
    const qsizetype end = multipartBody.lastIndexOf("\r\n--");
    return start < 0 || end < start ? QByteArray() : multipartBody.mid(start, end - start);
}

bool anyPixelBrighterThan(const QImage& image, const QRect& area, int level)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.rect().contains(x, y) && qGray(image.pixel(x, y)) > level)
                return true;
        }
    }
    return false;
}

} // namespace

// System-wide grabs and the screen capture against a private X server.
class TestGlobalHotkeysX11 : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    }

    void cleanup()
    {
        setScreenContextBannerSink({});
        hotkeyTargetAppState = nullptr;
        for (const QString& key : UserDefaults::standard().keys())
            UserDefaults::standard().remove(key);
    }

    void grabbedCombinationFiresWhileAnotherClientHasFocus()
    {
        OtherX11Client other;
        QVERIFY(other.isConnected());
        QVERIFY(other.hasFocus());
        UserDefaults::standard().setValue("global_hotkey", "control+shift+space"); // Super+Shift+Space
        HotkeyManager manager(HotkeyProfile::quickPanel);
        int fired = 0;
        manager.onTrigger = [&] { ++fired; };
        manager.start();
        QCOMPARE(manager.registrationStatus(), HotkeyManager::RegistrationStatus::registered());
        QVERIFY(manager.carbonEventHandlerReady());

        other.type({kX11TestSuperL, kX11TestShiftL, kX11TestSpace});
        QTRY_COMPARE(fired, 1);
        QVERIFY(other.hasFocus());

        // A held key repeats, but the action runs once per hold.
        other.type({kX11TestSuperL, kX11TestShiftL, kX11TestSpace}, 4);
        QTRY_COMPARE(fired, 2);
        QTest::qWait(200);
        QCOMPARE(fired, 2);

        // Extra or missing modifiers are another combination.
        other.type({kX11TestShiftL, kX11TestSpace});
        other.type({kX11TestSuperL, kX11TestShiftL, kX11TestAltL, kX11TestSpace});
        QTest::qWait(200);
        QCOMPARE(fired, 2);

        manager.unregister();
        other.type({kX11TestSuperL, kX11TestShiftL, kX11TestSpace});
        QTest::qWait(200);
        QCOMPARE(fired, 2);
        // Ungrabbed: the other client can take the combination now.
        QCOMPARE(other.grab(kX11TestSpace, XCB_MOD_MASK_4 | XCB_MOD_MASK_SHIFT), 0);
        other.ungrab(kX11TestSpace, XCB_MOD_MASK_4 | XCB_MOD_MASK_SHIFT);
    }

    // The grab's release comes to our own focused window rather than to the root window.
    void grabbedCombinationFiresOnEveryPressWhileOurWindowHasTheKeys_data()
    {
        QTest::addColumn<bool>("actionTakesTheKeys");
        QTest::newRow("our window focused throughout") << false;
        QTest::newRow("our panel takes the keys on the press") << true;
    }

    void grabbedCombinationFiresOnEveryPressWhileOurWindowHasTheKeys()
    {
        QFETCH(bool, actionTakesTheKeys);
        OtherX11Client other;
        QVERIFY(other.isConnected());
        QWidget window;
        window.setGeometry(100, 100, 200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        HotkeyManager manager(HotkeyProfile::dashboard); // shift+option+d
        int fired = 0;
        manager.onTrigger = [&] {
            ++fired;
            if (actionTakesTheKeys)
                focusOurWindow(window);
        };
        manager.start();
        QCOMPARE(manager.registrationStatus(), HotkeyManager::RegistrationStatus::registered());

        const QList<xcb_keysym_t> keys{kX11TestShiftL, kX11TestAltL, kX11TestD};
        const auto letGo = qScopeGuard([&] { other.release(keys); }); // no key stays down after a failure
        for (int round = 1; round <= 3; ++round) {
            if (actionTakesTheKeys) {
                other.focus();
                QVERIFY(other.hasFocus());
            } else {
                focusOurWindow(window);
                QTRY_VERIFY(window.isActiveWindow());
            }
            other.press(keys);
            QTRY_COMPARE(fired, round);
            QTRY_VERIFY(window.isActiveWindow());
            other.release(keys);
        }
    }

    void combinationHeldByAnotherClientIsUnavailable()
    {
        OtherX11Client other;
        QVERIFY(other.isConnected());
        QCOMPARE(other.grab(kX11TestD, XCB_MOD_MASK_SHIFT | kX11TestAltMask), 0);
        HotkeyManager manager(HotkeyProfile::dashboard); // shift+option+d
        int fired = 0;
        manager.onTrigger = [&] { ++fired; };
        manager.start();
        QCOMPARE(manager.registrationStatus(), HotkeyManager::RegistrationStatus::unavailable(XCB_ACCESS));
        QVERIFY(manager.carbonEventHandlerReady());
        QVERIFY(manager.localMonitorActive());
        other.type({kX11TestShiftL, kX11TestAltL, kX11TestD});
        QTest::qWait(200);
        QCOMPARE(fired, 0);

        // Once the other client lets go, a refresh takes it.
        other.ungrab(kX11TestD, XCB_MOD_MASK_SHIFT | kX11TestAltMask);
        manager.refreshIfStarted();
        QCOMPARE(manager.registrationStatus(), HotkeyManager::RegistrationStatus::registered());
        other.type({kX11TestShiftL, kX11TestAltL, kX11TestD});
        QTRY_COMPARE(fired, 1);
    }

    void screenContextSendsThePictureWithoutOurWindowsAndRemovesIt()
    {
        ScriptedHttpServer server([](const ScriptedHttpServer::Request&) {
            return ScriptedHttpServer::json(200, "{\"ok\":true,\"queued\":true,\"file_errors\":[]}");
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        AppState state;
        LiveChat::BoundModel chat;
        chat.bind(QStringLiteral("t1"), &endpoint);
        state.chatViewModel = &chat;
        hotkeyTargetAppState = &state;
        QList<QPair<QString, QString>> banners;
        setScreenContextBannerSink([&](const QString& title, const QString& body) { banners << qMakePair(title, body); });
        UserDefaults::standard().setValue("kavo_screen_context_enabled", true);

        QWidget window;
        window.setAutoFillBackground(true);
        QPalette red = window.palette();
        red.setColor(QPalette::Window, Qt::red);
        window.setPalette(red);
        window.setGeometry(100, 100, 300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(ScreenGrab::grabScreenUnderPointer()->image.pixelColor(250, 200) == QColor(Qt::red));

        OtherX11Client other;
        QVERIFY(other.isConnected());
        other.movePointer(700, 300);

        const std::optional<QString> outcome =
            awaitTask<QString>([](CancelToken token) { return captureScreenContextAndSend(token); });
        QCOMPARE(outcome, std::optional(QStringLiteral("sent")));
        QVERIFY(banners.isEmpty());
        QVERIFY(window.isVisible());
        QVERIFY(QDir(PrivateTemp::directory()).entryList({QStringLiteral("kavo-screen-*")}, QDir::Files).isEmpty());

        QCOMPARE(server.requests.size(), 1);
        const QByteArray body = server.requests.first().body;
        QVERIFY(body.contains("What's on my screen?"));
        QVERIFY(body.contains("filename=\"kavo-screen-"));
        const QImage picture = QImage::fromData(lastPngOf(body), "PNG");
        QCOMPARE(picture.size(), QSize(1024, 768));
        QVERIFY(picture.pixelColor(250, 200) != QColor(Qt::red)); // our window was not in it
        // The pointer is drawn in; the black root elsewhere stays black.
        QVERIFY(anyPixelBrighterThan(picture, QRect(684, 284, 32, 32), 128));
        QVERIFY(!anyPixelBrighterThan(picture, QRect(900, 650, 32, 32), 16));
    }
};

KAVO_X11_TEST(TestGlobalHotkeysX11)
#include "TestGlobalHotkeysX11.moc"

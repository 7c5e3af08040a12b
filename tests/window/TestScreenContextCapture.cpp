#include "app/AppState.h"
#include "app/AwaitTask.h"
#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "platform/PrivateTemp.h"
#include "platform/UserDefaults.h"
#include "support/LiveChat.h"
#include "support/TestRegistry.h"
#include "window/HotkeyPanelActions.h"
#include "window/ScreenContextCapture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

// The capture's checks and failures, on the offscreen platform.
class TestScreenContextCapture : public QObject
{
    Q_OBJECT
private:
    QList<QPair<QString, QString>> m_banners;

    static QStringList leftoverPictures()
    {
        return QDir(PrivateTemp::directory()).entryList({QStringLiteral("kavo-screen-*")}, QDir::Files);
    }

    static std::optional<QString> capture()
    {
        return awaitTask<QString>([](CancelToken token) { return captureScreenContextAndSend(token); });
    }

private slots:
    void init()
    {
        m_banners.clear();
        setScreenContextBannerSink([this](const QString& title, const QString& body) { m_banners << qMakePair(title, body); });
        UserDefaults::standard().setValue("kavo_screen_context_enabled", true);
    }

    void cleanup()
    {
        setScreenContextBannerSink({});
        hotkeyTargetAppState = nullptr;
        for (const QString& key : UserDefaults::standard().keys())
            UserDefaults::standard().remove(key);
    }

    void switchedOffDoesNothing()
    {
        UserDefaults::standard().setValue("kavo_screen_context_enabled", false);
        QCOMPARE(capture(), std::optional(QStringLiteral("disabled")));
        UserDefaults::standard().remove("kavo_screen_context_enabled"); // absent reads false
        QCOMPARE(capture(), std::optional(QStringLiteral("disabled")));
        QVERIFY(m_banners.isEmpty());
    }

    void withoutAChatTheUserIsToldToOpenOne()
    {
        QCOMPARE(capture(), std::optional(QStringLiteral("no_chat")));
        AppState state;
        hotkeyTargetAppState = &state; // a hub without a chat view model
        QCOMPARE(capture(), std::optional(QStringLiteral("no_chat")));
        QCOMPARE(m_banners.size(), 2);
        QCOMPARE(m_banners[0], qMakePair(QStringLiteral("Open a chat first"),
                                         QStringLiteral("Screen context needs an open conversation before it can send.")));
        QVERIFY(leftoverPictures().isEmpty());
    }

    void busyChatIsNotInterrupted_data()
    {
        QTest::addColumn<QString>("buttonState");
        QTest::addColumn<bool>("thinking");
        QTest::newRow("stop button") << "stop" << false;
        QTest::newRow("thinking") << "send" << true;
    }

    void busyChatIsNotInterrupted()
    {
        QFETCH(QString, buttonState);
        QFETCH(bool, thinking);
        AppState state;
        LiveChat::BoundModel chat;
        chat.setSendButtonState(buttonState);
        chat.setIsThinking(thinking);
        state.chatViewModel = &chat;
        hotkeyTargetAppState = &state;
        QCOMPARE(capture(), std::optional(QStringLiteral("busy")));
        QCOMPARE(m_banners, (QList<QPair<QString, QString>>{qMakePair(
                                QStringLiteral("Kavo is busy"),
                                QStringLiteral("Wait for the current reply to finish, then press the shortcut again."))}));
    }

    void failedSendIsToldAndLeavesNoFile()
    {
        ScriptedHttpServer server([](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::json(500, "{}"); });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        AppState state;
        LiveChat::BoundModel chat;
        chat.bind(QStringLiteral("t1"), &endpoint);
        state.chatViewModel = &chat;
        hotkeyTargetAppState = &state;
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // A second press while the first one waits is dropped without a word.
        std::optional<QString> first;
        OwnedTask running;
        running.start([&first](CancelToken token) -> QCoro::Task<> {
            QCoro::Task<QString> task = captureScreenContextAndSend(token);
            first = co_await token.task(std::move(task));
        });
        QCOMPARE(capture(), std::optional(QStringLiteral("already_running")));
        QVERIFY(QTest::qWaitFor([&] { return first.has_value(); }, 10000));

        QCOMPARE(first, std::optional(QStringLiteral("send_failed")));
        QCOMPARE(m_banners.size(), 1);
        QCOMPARE(m_banners[0], qMakePair(QStringLiteral("Couldn’t send the screenshot"),
                                         QStringLiteral("The capture worked but Kavo couldn’t send it. Check that the "
                                                        "backend is running, then press the shortcut again.")));
        QVERIFY(leftoverPictures().isEmpty());
        QVERIFY(window.isVisible()); // hidden only for the grab
        QVERIFY(server.requests.first().body.contains("\x89PNG")); // the picture was sent
        QCOMPARE(capture(), std::optional(QStringLiteral("send_failed"))); // the next press runs again
        QVERIFY(leftoverPictures().isEmpty());
    }

    void pictureSizeThreshold_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<bool>("usable");
        QTest::newRow("empty") << 0 << false;
        QTest::newRow("511 bytes") << 511 << false;
        QTest::newRow("512 bytes") << 512 << true;
        QTest::newRow("missing") << -1 << false;
    }

    void pictureSizeThreshold()
    {
        QFETCH(int, bytes);
        QFETCH(bool, usable);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("picture.png"));
        if (bytes >= 0) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(bytes, 'x'));
        }
        QCOMPARE(isUsableScreenContextFile(path), usable);
        QVERIFY(!isUsableScreenContextFile(dir.path())); // a folder is no picture
    }

    void pictureIsWrittenPrivateAndNeverOverAnotherFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("kavo-screen-x.png"));
        QImage image(64, 48, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::red);
        writeScreenContextPNG(image, path);
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                                | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        QCOMPARE(QFile::permissions(path) & others, QFileDevice::Permissions());
        QVERIFY(QFile::permissions(path).testFlag(QFileDevice::WriteOwner));
        QCOMPARE(QImage(path).size(), QSize(64, 48));
        bool refused = false;
        try {
            writeScreenContextPNG(image, path);
        } catch (ScreenContextCaptureError error) {
            refused = error == ScreenContextCaptureError::writeFailed;
        }
        QVERIFY(refused);
    }

    void accessRequestIsRecordedOnce()
    {
        QVERIFY(!UserDefaults::standard().contains("kavo_screen_capture_access_requested"));
        requestScreenCaptureAccessFromPreferences();
        QCOMPARE(UserDefaults::standard().value("kavo_screen_capture_access_requested"), QVariant(true));
        requestScreenCaptureAccessFromPreferences();
        QCOMPARE(UserDefaults::standard().value("kavo_screen_capture_access_requested"), QVariant(true));
    }

    // A Wayland desktop asks at each capture, or has no screenshots for apps: the texts say which.
    void desktopRefusalsAreNamed()
    {
        QCOMPARE(ScreenContextTexts::declinedCaptureBody(),
                 QStringLiteral("The desktop asks before each screen capture, and this one was not allowed. Press the "
                                "shortcut again and allow the capture when the desktop asks."));
        QCOMPARE(ScreenContextTexts::noScreenshotServiceBody(),
                 QStringLiteral("This desktop offers apps no screen capture (its desktop portal has no Screenshot "
                                "service), so Kavo can’t see the screen here."));
    }

    // Linux desktops have no per-app screen-recording switch, and the picture goes to a private
    // folder in memory: a failure names the desktop's refusal, or the save, never the disk.
    void failureTextsSayWhatLinuxDoes_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("grabFailed");
        QTest::newRow("empty picture") << ScreenContextTexts::screenRecordingBody() << true;
        QTest::newRow("no screen grabbed") << ScreenContextTexts::captureFailedBody() << true;
        QTest::newRow("not written") << ScreenContextTexts::writeFailedBody() << false;
    }

    void failureTextsSayWhatLinuxDoes()
    {
        QFETCH(QString, body);
        QFETCH(bool, grabFailed);
        for (const QString& untrue : {QStringLiteral("disk"), QStringLiteral("space"), QStringLiteral("Turn Kavo on"),
                                      QStringLiteral("Quit Kavo"), QStringLiteral("Deny"), QStringLiteral("settings")})
            QVERIFY2(!body.contains(untrue, Qt::CaseInsensitive), qPrintable(body));
        QCOMPARE(body.contains(QStringLiteral("The desktop ")), grabFailed);
        QVERIFY(!body.contains(QLatin1Char('\n')));
    }
};

KAVO_TEST(TestScreenContextCapture)
#include "TestScreenContextCapture.moc"

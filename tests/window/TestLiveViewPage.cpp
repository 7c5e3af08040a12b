#include "support/TestRegistry.h"
#include "window/LiveViewPage.h"

#include <QJsonObject>
#include <QTest>

// The live page's address, cookie, navigation rule, scripts and image messages.
class TestLiveViewPage : public QObject
{
    Q_OBJECT
private slots:
    void pageAddress()
    {
        const QUrl base(QStringLiteral("http://127.0.0.1:8765/"));
        QCOMPARE(LiveViewPage::pageURL(base, QStringLiteral("a b+c&d/e"))->toString(QUrl::FullyEncoded),
                 QStringLiteral("http://127.0.0.1:8765/live_view?thread_id=a%20b%2Bc%26d%2Fe"));
        QVERIFY(!LiveViewPage::pageURL(base, QString()));
    }

    void cookieBelongsToTheBackendsOwnHost()
    {
        const QNetworkCookie cookie = LiveViewPage::authCookie(QUrl(QStringLiteral("http://127.0.0.1:8765")), QStringLiteral("tok"));
        QCOMPARE(cookie.name(), QByteArray("kavo_auth"));
        QCOMPARE(cookie.value(), QByteArray("tok"));
        QCOMPARE(cookie.domain(), QStringLiteral("127.0.0.1"));
        QCOMPARE(cookie.path(), QStringLiteral("/"));
        QVERIFY(cookie.isHttpOnly());
        QVERIFY(!cookie.isSecure());
        QVERIFY(cookie.isSessionCookie());
        QCOMPARE(cookie.sameSitePolicy(), QNetworkCookie::SameSite::Strict);
    }

    void navigationStaysOnTheOrigin_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("same origin") << "http://127.0.0.1:8765/live_view?thread_id=x" << true;
        QTest::newRow("other port") << "http://127.0.0.1:8766/live_view" << false;
        QTest::newRow("localhost name") << "http://localhost:8765/live_view" << false;
        QTest::newRow("other host") << "https://example.com/" << false;
        QTest::newRow("other scheme") << "https://127.0.0.1:8765/" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
    }

    void navigationStaysOnTheOrigin()
    {
        QFETCH(QString, target);
        QFETCH(bool, allowed);
        QCOMPARE(LiveViewPage::allowsNavigation(QUrl(target), QUrl(QStringLiteral("http://127.0.0.1:8765"))), allowed);
    }

    void scripts()
    {
        QCOMPARE(*LiveViewPage::switchThreadScript(QStringLiteral("t\"1")),
                 QStringLiteral("if (window.switchThread) { window.switchThread(\"t\\\"1\"); }"));
        QVERIFY(!LiveViewPage::switchThreadScript(QString()));
        const QString script = LiveViewPage::styleScript(QStringLiteral("a\\b`c${d}"));
        QVERIFY(script.startsWith(QStringLiteral("(function() {\n  var s = document.createElement('style');\n")));
        QVERIFY(script.contains(QStringLiteral("document.createTextNode(`a\\\\b\\`c\\${d}`));")));
        QVERIFY(script.endsWith(QStringLiteral("\n})();")));
        QVERIFY(LiveViewPage::bundledStylesheet().contains(QStringLiteral("prefers-reduced-motion")));
    }

    void imageMessages()
    {
        const auto image = LiveViewPage::imageFromMessage(QJsonObject{{"dataUrl", "data:image/png;base64,aGVsbG8="}});
        QVERIFY(image);
        QCOMPARE(image->data(), QByteArray("hello"));
        QVERIFY(!LiveViewPage::imageFromMessage(QJsonObject{{"dataUrl", "https://x/y.png"}}));
        QVERIFY(!LiveViewPage::imageFromMessage(QJsonObject{{"dataUrl", "data:image/png;base64,!!!"}}));
        QVERIFY(!LiveViewPage::imageFromMessage(QJsonObject{{"url", "data:image/png;base64,aGVsbG8="}}));
    }
};

KAVO_TEST(TestLiveViewPage)
#include "TestLiveViewPage.moc"

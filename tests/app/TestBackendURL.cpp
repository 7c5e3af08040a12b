#include "app/BackendURL.h"
#include "app/StaticBackendEndpoint.h"
#include "support/TestRegistry.h"

#include <QTest>

using Items = QList<QPair<QString, QString>>;

class TestBackendURL : public QObject
{
    Q_OBJECT
private slots:
    void pathIDs_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("safe");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("256 letters") << QString(256, u'a') << true;
        QTest::newRow("257 letters") << QString(257, u'a') << false;
        QTest::newRow("word chars") << "thread_1.2-a" << true;
        QTest::newRow("inner dot") << "a.b" << true;
        QTest::newRow("leading dot") << ".hidden" << true;
        QTest::newRow("lone dot") << "." << false;
        QTest::newRow("two dots") << ".." << false;
        QTest::newRow("three dots") << "..." << false;
        QTest::newRow("dots inside") << "a..b" << false;
        QTest::newRow("parent path") << "../x" << false;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("backslash") << "a\\b" << false;
        QTest::newRow("accented") << "caf\u00e9" << false;
        QTest::newRow("arabic digit") << "\u0661" << false;
        QTest::newRow("space") << "a b" << false;
        QTest::newRow("crlf") << "a\r\nb" << false;
        QTest::newRow("percent") << "a%2Fb" << false;
        QTest::newRow("nul") << QString(QChar(0)) << false;
    }
    void pathIDs()
    {
        QFETCH(QString, id);
        QFETCH(bool, safe);
        QCOMPARE(isSafePathID(id), safe);
        QCOMPARE(pathIDOrInvalid(id), safe ? id : QStringLiteral("_invalid_id_"));
    }

    void backendURLJoining_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        const QString base = QStringLiteral("http://127.0.0.1:8765");
        QTest::newRow("plain") << base << "preferences" << "http://127.0.0.1:8765/preferences";
        QTest::newRow("leading slash") << base << "/preferences" << "http://127.0.0.1:8765/preferences";
        QTest::newRow("both slashes") << base << "//preferences//" << "http://127.0.0.1:8765/preferences";
        QTest::newRow("empty") << base << "" << base;
        QTest::newRow("lone slash") << base << "/" << base;
        QTest::newRow("two slashes") << base << "//" << base;
        QTest::newRow("empty pieces") << base << "a//b/" << "http://127.0.0.1:8765/a/b";
        QTest::newRow("space escaped") << base << "a b" << "http://127.0.0.1:8765/a%20b";
        QTest::newRow("question mark stays in path") << base << "what?x=1" << "http://127.0.0.1:8765/what%3Fx%3D1";
        QTest::newRow("hash stays in path") << base << "a#b" << "http://127.0.0.1:8765/a%23b";
        QTest::newRow("base with path") << "http://127.0.0.1:8765/api" << "x/y" << "http://127.0.0.1:8765/api/x/y";
        QTest::newRow("base with slash") << "http://127.0.0.1:8765/api/" << "x" << "http://127.0.0.1:8765/api/x";
    }
    void backendURLJoining()
    {
        QFETCH(QString, base);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        const std::optional<QUrl> url = backendURL(path, std::optional<QUrl>(QUrl(base)));
        QVERIFY(url);
        QCOMPARE(QString::fromLatin1(url->toEncoded()), expected);
    }

    void backendURLNeedsABaseURL()
    {
        QVERIFY(!backendURL(QStringLiteral("preferences"), std::optional<QUrl>()));
        StaticBackendEndpoint endpoint;
        QVERIFY(!backendURL(QStringLiteral("preferences"), &endpoint));
        endpoint.setReady(QUrl("http://127.0.0.1:9"), "t");
        QCOMPARE(backendURL(QStringLiteral("preferences"), &endpoint)->toString(), QStringLiteral("http://127.0.0.1:9/preferences"));
    }

    void idsTravelAsOneSegment_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "abc-1" << "http://127.0.0.1:1/watchlist/abc-1";
        QTest::newRow("traversal") << "../preferences" << "http://127.0.0.1:1/watchlist/_invalid_id_";
        QTest::newRow("dots only") << ".." << "http://127.0.0.1:1/watchlist/_invalid_id_";
        QTest::newRow("slash") << "a/b" << "http://127.0.0.1:1/watchlist/_invalid_id_";
        QTest::newRow("query") << "a?b" << "http://127.0.0.1:1/watchlist/_invalid_id_";
    }
    void idsTravelAsOneSegment()
    {
        QFETCH(QString, id);
        QFETCH(QString, expected);
        const std::optional<QUrl> url = backendURLForID("watchlist", id, QUrl("http://127.0.0.1:1"));
        QVERIFY(url);
        QCOMPARE(QString::fromLatin1(url->toEncoded()), expected);
    }

    void singleSegmentEncodesSeparators()
    {
        const QUrl url = appendingPathSegment(QUrl("http://127.0.0.1:1/a"), "x/../y?z#w");
        QCOMPARE(url.toEncoded(), QByteArray("http://127.0.0.1:1/a/x%2F..%2Fy%3Fz%23w"));
    }

    void pathAndQuery_data()
    {
        QTest::addColumn<QStringList>("components");
        QTest::addColumn<Items>("items");
        QTest::addColumn<QString>("expected"); // empty: no URL
        QTest::newRow("empty components") << QStringList{"", "/"} << Items{} << "";
        QTest::newRow("no items") << QStringList{"kanban", "stream"} << Items{} << "http://127.0.0.1:2/kanban/stream";
        QTest::newRow("inner slash splits") << QStringList{"/a/b/", "c"} << Items{} << "http://127.0.0.1:2/a/b/c";
        QTest::newRow("plus encoded") << QStringList{"search"} << Items{{"q", "1+1=2 & more"}}
                                      << "http://127.0.0.1:2/search?q=1%2B1%3D2%20%26%20more";
        QTest::newRow("names encoded") << QStringList{"s"} << Items{{"a b", "x"}, {"c", ""}} << "http://127.0.0.1:2/s?a%20b=x&c=";
        QTest::newRow("unicode") << QStringList{"s"} << Items{{"q", "Zo\u00eb"}} << "http://127.0.0.1:2/s?q=Zo%C3%AB";
    }
    void pathAndQuery()
    {
        QFETCH(QStringList, components);
        QFETCH(Items, items);
        QFETCH(QString, expected);
        const std::optional<QUrl> url = appendingPathAndQuery(QUrl("http://127.0.0.1:2"), components, items);
        if (expected.isEmpty()) {
            QVERIFY(!url);
            return;
        }
        QVERIFY(url);
        QCOMPARE(QString::fromLatin1(url->toEncoded()), expected);
    }

    void queryItemsFromDictionary()
    {
        const QueryItems items = makeQueryItems({{"b", "2"}, {"a", "+"}});
        QCOMPARE(items, (QueryItems{{"a", "+"}, {"b", "2"}}));
        QVERIFY(makeQueryItems({}).isEmpty());
        QCOMPARE(withQueryItems(QUrl("http://127.0.0.1:2/x?old=1"), items).toEncoded(), QByteArray("http://127.0.0.1:2/x?a=%2B&b=2"));
    }

    void loopbackNormalization_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("localhost any case") << "http://LocalHost:8080/x?y=1#f" << "http://127.0.0.1:8080/x?y=1#f";
        QTest::newRow("user kept") << "http://me@localhost/x" << "http://me@127.0.0.1/x";
        QTest::newRow("already loopback") << "http://127.0.0.1:8080/x" << "http://127.0.0.1:8080/x";
        QTest::newRow("localhost domain") << "http://localhost.example.com/x" << "http://localhost.example.com/x";
        QTest::newRow("no host") << "file:///tmp/x" << "file:///tmp/x";
    }
    void loopbackNormalization()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(loopbackNormalizedURL(QUrl(input)).toString(), expected);
    }

    void tokenOnlyToTheBackendOrigin_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("local");
        QTest::newRow("same origin") << "http://127.0.0.1:8765/files/a.png" << true;
        QTest::newRow("localhost same port") << "http://localhost:8765/x" << true;
        QTest::newRow("upper-case scheme") << "HTTP://127.0.0.1:8765/x" << true;
        QTest::newRow("other port") << "http://127.0.0.1:8766/x" << false;
        QTest::newRow("default port") << "http://127.0.0.1/x" << false;
        QTest::newRow("https") << "https://127.0.0.1:8765/x" << false;
        QTest::newRow("other loopback") << "http://127.0.0.2:8765/x" << false;
        QTest::newRow("ipv6 loopback") << "http://[::1]:8765/x" << false;
        QTest::newRow("trailing dot") << "http://localhost.:8765/x" << false;
        QTest::newRow("remote") << "http://example.com:8765/x" << false;
        QTest::newRow("user info") << "http://evil@127.0.0.1:8765/x" << false;
        QTest::newRow("file") << "file:///tmp/x" << false;
        QTest::newRow("relative") << "/x" << false;
    }
    void tokenOnlyToTheBackendOrigin()
    {
        QFETCH(QString, url);
        QFETCH(bool, local);
        QCOMPARE(isLocalBackendURL(QUrl(url), QUrl("http://127.0.0.1:8765")), local);
    }

    void noOriginNoToken()
    {
        QVERIFY(!isLocalBackendURL(QUrl("http://127.0.0.1:8765/x"), std::nullopt));
    }
};

KAVO_TEST(TestBackendURL)
#include "TestBackendURL.moc"

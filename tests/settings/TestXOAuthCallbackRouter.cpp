#include "settings/XOAuthCallbackRouter.h"
#include "support/TestRegistry.h"

#include <QTest>
#include <QUrl>

// The X sign-in callback address is consumed; everything else goes on to the general handler.
class TestXOAuthCallbackRouter : public QObject
{
    Q_OBJECT
private slots:
    void isCallbackURL_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("matches");
        QTest::newRow("callback") << "kavo://x-oauth/callback" << true;
        QTest::newRow("no path, no query") << "kavo://x-oauth" << true;
        QTest::newRow("capitals") << "KAVO://X-OAUTH/CallBack" << true;
        QTest::newRow("with code and state") << "kavo://x-oauth/callback?code=c&state=s" << true;
        QTest::newRow("with error") << "kavo://x-oauth/callback?error=access_denied&error_description=no" << true;
        QTest::newRow("trailing slash") << "kavo://x-oauth/callback/" << false;
        QTest::newRow("other host") << "kavo://mcp/add" << false;
        QTest::newRow("other scheme") << "kavo-app://x-oauth/callback" << false;
        QTest::newRow("no scheme") << "x-oauth/callback" << false;
        QTest::newRow("no host") << "kavo:/callback" << false;
        QTest::newRow("other path") << "kavo://x-oauth/start" << false;
    }
    void isCallbackURL()
    {
        QFETCH(QString, url);
        QFETCH(bool, matches);
        QCOMPARE(XOAuthCallbackRouter::isCallbackURL(QUrl(url)), matches);
        QCOMPARE(XOAuthCallbackRouter::shared().handleURL(QUrl(url)), matches);
    }
};

KAVO_TEST(TestXOAuthCallbackRouter)
#include "TestXOAuthCallbackRouter.moc"

#include "app/BackendState.h"
#include "app/PreferencesViewModel.h"
#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "trust/UserModelPrefsPane.h"
#include "TrustTestSupport.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace TrustTestSupport;

// The "you" pane: its counts from the stand-in, the silent failures and its look.
class TestUserModelPrefsPane : public QObject
{
    Q_OBJECT
private slots:
    void countsComeFromTheBackend()
    {
        StandinBackend backend;
        QVERIFY2(backend.start(), qPrintable(backend.standardError()));
        StaticBackendEndpoint endpoint(backend.baseUrl(), backend.token());
        endpoint.setState(BackendState::ready());
        for (const char* text : {"{'text':'Works on Kavo'}", "{'text':'Likes tea'}", "{'text':'Runs Debian'}"})
            QVERIFY(standinRequest(&endpoint, QStringLiteral("test/about_you/recent"), "POST", json(text)).isOK());
        QVERIFY(standinRequest(&endpoint, QStringLiteral("test/about_you/exclusion"), "POST", json("{'text':'health'}")).isOK());
        PreferencesViewModel model;
        model.setBackend(&endpoint);
        UserModelPrefsPane pane(&model, PreferencesEnvironment{});
        QSignalSpy loaded(&pane, &UserModelPrefsPane::statusLoaded);
        pane.resize(620, 420);
        pane.show();
        QVERIFY(loaded.wait(30000));
        QCOMPARE(pane.recentCount(), 3);
        QCOMPARE(pane.excludedCount(), 1);
        QTRY_VERIFY(pane.recentLabel()->isVisible());
        QCOMPARE(pane.recentLabel()->text(), QStringLiteral("3 things added recently."));
        QCOMPARE(pane.excludedLabel()->text(), QStringLiteral("1 thing you've told Kavo never to record."));
        QCOMPARE(pane.openButton()->accessibleName(), QStringLiteral("Open About You"));
    }

    void replies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("recent");
        QTest::addColumn<qint64>("excluded");
        QTest::newRow("one and none") << 200 << jsonBytes("{'recent_count':1,'excluded_count':0}") << qint64(1) << qint64(0);
        QTest::newRow("text count") << 200 << jsonBytes("{'recent_count':'4','excluded_count':5}") << qint64(0) << qint64(5);
        QTest::newRow("negative") << 200 << jsonBytes("{'recent_count':-2}") << qint64(-2) << qint64(0);
        QTest::newRow("error object") << 500 << jsonBytes("{'detail':'x'}") << qint64(0) << qint64(0);
        QTest::newRow("not json") << 500 << QByteArray("oops") << qint64(7) << qint64(7);
    }
    void replies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(qint64, recent);
        QFETCH(qint64, excluded);
        bool first = true;
        ScriptedHttpServer server([&](const ScriptedHttpServer::Request&) {
            // The first showing sets 7 and 7; the second answers the row's reply.
            const QByteArray reply = first ? jsonBytes("{'recent_count':7,'excluded_count':7}") : body;
            const int code = first ? 200 : status;
            first = false;
            return ScriptedHttpServer::json(code, reply);
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        endpoint.setState(BackendState::ready());
        PreferencesViewModel model;
        model.setBackend(&endpoint);
        UserModelPrefsPane pane(&model, PreferencesEnvironment{});
        QSignalSpy loaded(&pane, &UserModelPrefsPane::statusLoaded);
        pane.show();
        QVERIFY(loaded.wait(30000));
        QCOMPARE(pane.recentCount(), 7);
        pane.hide();
        pane.show();
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 2, 30000);
        QCOMPARE(pane.recentCount(), recent);
        QCOMPARE(pane.excludedCount(), excluded);
        QCOMPARE(pane.recentLabel()->isVisibleTo(&pane), recent > 0);
        QCOMPARE(pane.excludedLabel()->isVisibleTo(&pane), excluded > 0);
        QVERIFY(server.requests.last().headers.value("x-auth-token") == "tok");
        QVERIFY(!server.requests.last().headers.contains("x-about-you-ticket"));
    }

    void noBackendAsksNothing()
    {
        StaticBackendEndpoint idle;
        PreferencesViewModel model;
        model.setBackend(&idle);
        UserModelPrefsPane pane(&model, PreferencesEnvironment{});
        QSignalSpy loaded(&pane, &UserModelPrefsPane::statusLoaded);
        pane.show();
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 10000);
        QCOMPARE(idle.startCount(), 0);
        QVERIFY(!pane.recentLabel()->isVisibleTo(&pane));
    }

    void renders_data() { addAppearanceRows(); }
    void renders()
    {
        RowAppearance look;
        ScriptedHttpServer server([](const ScriptedHttpServer::Request&) {
            return ScriptedHttpServer::json(200, jsonBytes("{'recent_count':3,'excluded_count':1}"));
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        endpoint.setState(BackendState::ready());
        PreferencesViewModel model;
        model.setBackend(&endpoint);
        UserModelPrefsPane pane(&model, PreferencesEnvironment{});
        QSignalSpy loaded(&pane, &UserModelPrefsPane::statusLoaded);
        pane.resize(620, 360);
        pane.show();
        QVERIFY(loaded.wait(30000));
        QTest::qWait(50);
        QVERIFY(pane.grab().save(shotPath(QStringLiteral("user-model-pane-") + look.suffix())));
    }
};

KAVO_TEST(TestUserModelPrefsPane)
#include "TestUserModelPrefsPane.moc"

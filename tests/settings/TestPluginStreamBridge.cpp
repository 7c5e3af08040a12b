#include "app/BackendState.h"
#include "app/KavoNotifications.h"
#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "platform/AppClock.h"
#include "platform/Notifications.h"
#include "settings/PluginStreamBridge.h"
#include "support/TestRegistry.h"

#include <QJsonObject>
#include <QTest>

// The plug-in event stream: one event per data line, connection state, back-off on failure.
class TestPluginStreamBridge : public QObject
{
    Q_OBJECT
private:
    QList<QJsonObject> m_events;
    QList<bool> m_connected;
    QMetaObject::Connection m_eventObserver;
    QMetaObject::Connection m_stateObserver;

private slots:
    void init()
    {
        m_events.clear();
        m_connected.clear();
        m_eventObserver = Notifications::addObserver(
            KavoNotification::pluginStreamEventReceived, this,
            [this](const Notification& n) { m_events.append(n.userInfo.value("event").toJsonObject()); });
        m_stateObserver = Notifications::addObserver(
            KavoNotification::pluginStreamConnectionChanged, this,
            [this](const Notification& n) { m_connected.append(n.userInfo.value("connected").toBool()); });
    }

    void cleanup()
    {
        Notifications::removeObserver(m_eventObserver);
        Notifications::removeObserver(m_stateObserver);
    }

    void eachDataLineIsOneEvent()
    {
        ScriptedHttpServer server([](const ScriptedHttpServer::Request&) {
            return ScriptedHttpServer::Response{200,
                                                "  data: {\"event\":\"open\",\"stream_id\":\"s1\"}\t\n"
                                                "data:{\"event\":\"skipped\"}\n"
                                                ": comment\nevent: x\n"
                                                "data: [1,2]\n"
                                                "data: not json\n"
                                                "data: {\"event\":\"close\",\"stream_id\":\"s1\"}\n\n",
                                                {{"Content-Type", "text/event-stream"}},
                                                0};
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("token"));
        endpoint.setState(BackendState::ready());
        PluginStreamBridge bridge;
        bridge.start(&endpoint);
        QTRY_VERIFY_WITH_TIMEOUT(m_events.size() >= 2, 10000);
        QCOMPARE(m_events.at(0).value("event").toString(), QStringLiteral("open"));
        QCOMPARE(m_events.at(1).value("event").toString(), QStringLiteral("close"));
        QVERIFY(server.requests.at(0).target.contains("thread_id=__all__"));
        QCOMPARE(server.requests.at(0).headers.value("x-auth-token"), QByteArray("token"));
        QCOMPARE(m_connected.value(0), false); // the stop that every start begins with
        QVERIFY(m_connected.contains(true));
        bridge.stop();
        QCOMPARE(m_connected.last(), false);
        QVERIFY(!bridge.isRunning());
    }

    void errorStatusesBackOff()
    {
        ScriptedHttpServer server([](const ScriptedHttpServer::Request&) {
            return ScriptedHttpServer::json(401, "{\"error\":\"bad token\"}");
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("token"));
        endpoint.setState(BackendState::ready());
        ManualClock clock;
        PluginStreamBridge bridge;
        bridge.setClock(clock);
        bridge.start(&endpoint);
        // Waits of 0.5 s and 1 s lie between the first three attempts.
        QTRY_COMPARE_WITH_TIMEOUT(clock.msUntilNext(), std::optional<qint64>(500), 15000);
        QCOMPARE(server.requestCount("plugin_stream"), 1);
        clock.advance(500);
        QTRY_COMPARE_WITH_TIMEOUT(clock.msUntilNext(), std::optional<qint64>(1000), 15000);
        QCOMPARE(server.requestCount("plugin_stream"), 2);
        clock.advance(1000);
        QTRY_COMPARE_WITH_TIMEOUT(server.requestCount("plugin_stream"), 3, 15000);
        QVERIFY(!m_connected.contains(true));
        QVERIFY(m_events.isEmpty());
        bridge.stop();
    }

    void idleStopAndRestart()
    {
        PluginStreamBridge bridge;
        bridge.stop();
        QCOMPARE(m_connected, QList<bool>({false}));
        StaticBackendEndpoint idle;
        bridge.start(&idle); // no address: stays idle
        QVERIFY(!bridge.isRunning());
        QCOMPARE(PluginStreamBridge::kFirstBackoff.count(), 500);
        QCOMPARE(PluginStreamBridge::kLongestBackoff.count(), 8000);
    }
};

KAVO_TEST(TestPluginStreamBridge)
#include "TestPluginStreamBridge.moc"

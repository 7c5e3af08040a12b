#include "app/AwaitTask.h"
#include "app/BackendState.h"
#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/engine/BackgroundAgentManager.h"
#include "platform/AppClock.h"
#include "support/ReplyFixture.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using AgentStatus = BackgroundAgentManager::AgentStatus;

Q_DECLARE_METATYPE(BackgroundAgentManager::AgentStatus)

namespace {


} // namespace

class TestBackgroundAgentManager : public QObject
{
    Q_OBJECT
private:
    StandinBackend m_backend;

private slots:
    void initTestCase()
    {
        QVERIFY2(m_backend.start(), qPrintable(m_backend.standardError()));
    }

    void statusFromReplies_data()
    {
        QTest::addColumn<BackendReply>("reply");
        QTest::addColumn<AgentStatus>("status");
        QTest::newRow("running") << answeredReply(200, "{\"running\":true}") << AgentStatus::running;
        QTest::newRow("stopped") << answeredReply(200, "{\"running\":false,\"installed\":true}") << AgentStatus::stopped;
        QTest::newRow("blank error") << answeredReply(200, "{\"running\":true,\"error\":\"  \\n\"}") << AgentStatus::running;
        QTest::newRow("error text") << answeredReply(200, "{\"running\":true,\"error\":\"crashed\"}") << AgentStatus::unknown;
        QTest::newRow("numeric error") << answeredReply(200, "{\"running\":true,\"error\":5}") << AgentStatus::running;
        QTest::newRow("running as text") << answeredReply(200, "{\"running\":\"yes\"}") << AgentStatus::unknown;
        QTest::newRow("only error") << answeredReply(200, "{\"error\":\"no agent\"}") << AgentStatus::unknown;
        QTest::newRow("500") << answeredReply(500, "{\"running\":true}") << AgentStatus::unknown;
        QTest::newRow("array") << answeredReply(200, "[{\"running\":true}]") << AgentStatus::unknown;
        QTest::newRow("204 empty") << answeredReply(204, "") << AgentStatus::unknown;
        QTest::newRow("no reply") << BackendReply{} << AgentStatus::unknown;
    }
    void statusFromReplies()
    {
        QFETCH(BackendReply, reply);
        QFETCH(AgentStatus, status);
        QCOMPARE(BackgroundAgentManager::statusFromReply(reply), status);
    }

    void rawWords()
    {
        QCOMPARE(BackgroundAgentManager::agentStatusFromRawValue("running"), std::optional(AgentStatus::running));
        QCOMPARE(BackgroundAgentManager::agentStatusFromRawValue("stopped"), std::optional(AgentStatus::stopped));
        QCOMPARE(BackgroundAgentManager::agentStatusFromRawValue("unknown"), std::optional(AgentStatus::unknown));
        QCOMPARE(BackgroundAgentManager::agentStatusFromRawValue("Running"), std::nullopt);
        QCOMPARE(BackgroundAgentManager::rawValue(AgentStatus::stopped), QStringLiteral("stopped"));
    }

    void followsTheStandinBackend()
    {
        StaticBackendEndpoint endpoint(m_backend.baseUrl(), m_backend.token());
        BackgroundAgentManager manager;
        QCOMPARE(manager.status(), AgentStatus::unknown);
        QSignalSpy refreshed(&manager, &BackgroundAgentManager::refreshed);
        manager.start(&endpoint);
        QVERIFY(refreshed.wait(5000));
        QCOMPARE(manager.status(), AgentStatus::stopped);
        QCOMPARE(manager.statusRawValue(), QStringLiteral("stopped"));

        manager.performAction("install");
        QTRY_COMPARE_WITH_TIMEOUT(refreshed.size(), 7, 5000);
        manager.performAction("start");
        QTRY_COMPARE_WITH_TIMEOUT(manager.status(), AgentStatus::running, 5000);
        manager.performAction("stop");
        QTRY_COMPARE_WITH_TIMEOUT(manager.status(), AgentStatus::stopped, 5000);
    }

    void actionIsFollowedBySixRefreshes()
    {
        int statusRequests = 0;
        QList<QByteArray> actions;
        ScriptedHttpServer server([&](const ScriptedHttpServer::Request& request) {
            if (request.method == "POST") {
                actions << request.target;
                return ScriptedHttpServer::json(500, "{\"error\":\"cannot\"}"); // a failing action
            }
            ++statusRequests;
            return ScriptedHttpServer::json(200, "{\"running\":true}");
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), "t");
        ManualClock clock;
        BackgroundAgentManager manager;
        manager.setClock(clock);
        manager.setBackend(&endpoint);
        QSignalSpy refreshed(&manager, &BackgroundAgentManager::refreshed);
        manager.performAction("restart");
        // Each refresh after the first waits half a second.
        for (int round = 1; round <= 6; ++round) {
            QTRY_COMPARE_WITH_TIMEOUT(refreshed.size(), round, 10000);
            if (round < 6) {
                QTRY_COMPARE_WITH_TIMEOUT(clock.msUntilNext(), std::optional<qint64>(500), 10000);
                QCOMPARE(statusRequests, round);
                clock.advance(500);
            }
        }
        QTRY_COMPARE_WITH_TIMEOUT(clock.msUntilNext(), std::nullopt, 10000);
        QCOMPARE(statusRequests, 6);
        QCOMPARE(actions, QList<QByteArray>{"/background-agent/restart"});
        QCOMPARE(manager.status(), AgentStatus::running);
        QVERIFY(!manager.isPolling()); // only start() polls

        // An action word never leaves its segment.
        manager.performAction("../preferences");
        QTRY_COMPARE(actions.size(), 2);
        QCOMPARE(actions.last(), QByteArray("/background-agent/_invalid_id_"));
    }

    void nothingWithoutABaseURL()
    {
        ScriptedHttpServer server([](const auto&) { return ScriptedHttpServer::json(200, "{\"running\":true}"); });
        StaticBackendEndpoint endpoint;
        endpoint.setState(BackendState::starting());
        BackgroundAgentManager manager;
        manager.setBackend(&endpoint);
        manager.performAction("stop");
        manager.refresh();
        QTest::qWait(300);
        QVERIFY(server.requests.isEmpty());
        QCOMPARE(manager.status(), AgentStatus::unknown);
    }

    void oneTimerHoweverManyStarts()
    {
        StaticBackendEndpoint endpoint(m_backend.baseUrl(), m_backend.token());
        BackgroundAgentManager manager;
        manager.start(&endpoint);
        manager.start(&endpoint);
        manager.start(&endpoint);
        const QList<QTimer*> timers = manager.findChildren<QTimer*>();
        QCOMPARE(timers.size(), 1);
        QVERIFY(timers.first()->isActive());
        QCOMPARE(timers.first()->interval(), 60000);
        QVERIFY(!timers.first()->isSingleShot());
    }

    void newestRefreshWins()
    {
        int request = 0;
        ScriptedHttpServer server([&](const auto&) {
            // The first answer is slow and stale; the second is quick.
            ++request;
            auto response = ScriptedHttpServer::json(200, request == 1 ? "{\"running\":true}" : "{\"running\":false}");
            response.delayMs = request == 1 ? 400 : 0;
            return response;
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), "t");
        BackgroundAgentManager manager;
        manager.setBackend(&endpoint);
        QSignalSpy refreshed(&manager, &BackgroundAgentManager::refreshed);
        manager.refresh();
        QTRY_COMPARE(server.requests.size(), 1);
        manager.refresh();
        QVERIFY(refreshed.wait(10000));
        QTest::qWait(600);
        QCOMPARE(refreshed.size(), 1);
        QCOMPARE(manager.status(), AgentStatus::stopped);
    }
};

KAVO_TEST(TestBackgroundAgentManager)
#include "TestBackgroundAgentManager.moc"

#include "activity/TaskPlanModel.h"
#include "activity/TaskPlanSSEReloadGate.h"
#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "platform/UserDefaults.h"
#include "support/StandinBackend.h"
#include "support/TestMetaTypes.h"
#include "support/TestRegistry.h"

#include "AgentViewsFixtures.h"

#include <QSignalSpy>
#include <QTest>

namespace {

const QByteArray kTaskPlanReplyA = R"({"thread_id":"A","plan":{"version":1,"title":"Plan A","steps":[{"id":"1","text":"alpha"}]}})";
const QByteArray kTaskPlanReplyB = R"({"thread_id":"B","plan":{"version":1,"title":"Plan B","steps":[{"id":"1","text":"beta"}]}})";

TaskPlanModel::Timing fastTaskPlanTiming()
{
    TaskPlanModel::Timing timing;
    timing.loadTimeout = std::chrono::milliseconds(300);
    timing.clearTimeout = std::chrono::milliseconds(300);
    timing.timeoutRetryPause = std::chrono::milliseconds(50);
    timing.cancelRetryPause = std::chrono::milliseconds(20);
    timing.streamErrorPause = std::chrono::milliseconds(200);
    timing.earlyEndFirstPause = std::chrono::milliseconds(100);
    timing.earlyEndMaxPause = std::chrono::milliseconds(400);
    return timing;
}

TaskPlanPayload taskPlanOf(std::initializer_list<std::pair<const char*, const char*>> steps)
{
    TaskPlanPayload plan;
    for (const auto& [id, status] : steps)
        plan.steps.append(TaskPlanStep{QString::fromLatin1(id), QStringLiteral("step ") + QString::fromLatin1(id),
                                       QString::fromLatin1(status), std::nullopt});
    return plan;
}

TaskPlanResponse taskPlanResponse(std::optional<TaskPlanPayload> plan, std::optional<QString> hint = std::nullopt,
                                  std::optional<QString> updated = std::nullopt)
{
    TaskPlanResponse response;
    response.threadID = QStringLiteral("t");
    response.plan = std::move(plan);
    response.staleHint = std::move(hint);
    response.updatedAt = std::move(updated);
    return response;
}

} // namespace

class TestTaskPlanModel : public QObject
{
    Q_OBJECT

private slots:
    void loadsClearsAndReloadsLiveAgainstStandin()
    {
        StandinBackend backend;
        QVERIFY2(backend.start(), qPrintable(backend.standardError()));
        StaticBackendEndpoint endpoint(backend.baseUrl(), backend.token());
        TaskPlanModel model(&endpoint, QStringLiteral("plan-live"), TaskPlanStyle::sidebar);
        QSignalSpy applied(&model, &TaskPlanModel::responseApplied);

        model.appear();
        QVERIFY(model.isListening());
        QTRY_COMPARE(applied.size(), 1);
        QCOMPARE(applied.at(0).at(0).toBool(), false); // the first load is not animated
        QVERIFY(!model.plan());
        QVERIFY(!model.isLoading());
        QVERIFY(AgentViewsFixtures::waitForSubscribers(&endpoint, QStringLiteral("chat:plan-live"), 1));

        // The agent writes a plan: the announcement on the chat stream reloads it, animated.
        QVERIFY(AgentViewsFixtures::sendChat(&endpoint, QStringLiteral("plan-live"),
                                             QStringLiteral("/plan Ship it: write code; run tests; release")));
        QTRY_VERIFY_WITH_TIMEOUT(model.plan() && model.plan()->steps.size() == 3, 10000);
        QCOMPARE(applied.last().at(0).toBool(), true);
        QCOMPARE(model.planTitle(), QStringLiteral("Ship it"));
        QVERIFY(model.planSubtitle() && model.planSubtitle()->startsWith(QStringLiteral("Updated ")));
        QVERIFY(!model.planSubtitleIsWarning());
        QCOMPARE(model.progressSummary(), std::optional<QString>(QStringLiteral("0 of 3 done")));

        QVERIFY(AgentViewsFixtures::sendChat(&endpoint, QStringLiteral("plan-live"), QStringLiteral("/plan step 1 done")));
        QTRY_COMPARE_WITH_TIMEOUT(model.progressSummary(), std::optional<QString>(QStringLiteral("1 of 3 done")), 10000);
        QVERIFY(AgentViewsFixtures::sendChat(&endpoint, QStringLiteral("plan-live"), QStringLiteral("/plan stale The agent restarted")));
        QTRY_VERIFY_WITH_TIMEOUT(model.planSubtitleIsWarning(), 10000);
        QVERIFY(model.planSubtitle()->startsWith(QStringLiteral("The agent restarted \u00B7 Updated ")));

        // Clear deletes the plan in the backend; the view empties without a reload.
        model.clearPlan();
        QVERIFY(model.isClearing());
        QTRY_VERIFY(!model.plan());
        QTRY_VERIFY(!model.isClearing());
        const BackendReply stored = AgentViewsFixtures::standinRequest(&endpoint, QStringLiteral("task_plan"), "GET", std::nullopt,
                                                                       {{QStringLiteral("thread_id"), QStringLiteral("plan-live")}});
        QVERIFY(stored.isOK());
        QVERIFY(stored.jsonObject().value(QStringLiteral("plan")).isNull());

        // A clear with nothing to delete (404) changes nothing and shows nothing.
        model.clearPlan();
        QTRY_VERIFY(!model.isClearing());
        QVERIFY(!model.loadError());

        model.disappear();
        QVERIFY(!model.isListening());
        QVERIFY(AgentViewsFixtures::waitForSubscribers(&endpoint, QStringLiteral("chat:plan-live"), 0));
    }

    void changeOfConversationEmptiesAndDropsStaleReplies()
    {
        ScriptedHttpServer server([](const ScriptedHttpServer::Request& request) {
            if (request.target.contains("chat/stream"))
                return ScriptedHttpServer::Response{200, QByteArray(), {{"Content-Type", "text/event-stream"}}, -1};
            if (request.target.contains("thread_id=A"))
                return ScriptedHttpServer::Response{200, kTaskPlanReplyA, {{"Content-Type", "application/json"}}, 200};
            return ScriptedHttpServer::json(200, kTaskPlanReplyB);
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        TaskPlanModel model(&endpoint, QStringLiteral("B"), TaskPlanStyle::sidebar);
        model.setTiming(fastTaskPlanTiming());
        model.appear();
        QTRY_VERIFY(model.plan());
        QCOMPARE(model.planTitle(), QStringLiteral("Plan B"));

        // Moving to A: B's plan is gone at once, so "Clear plan" has nothing of B's to delete.
        model.loadPlan(false); // a load of B still in flight when the conversation changes
        model.setThreadID(QStringLiteral("A"));
        QVERIFY(!model.plan());
        QVERIFY(!model.loadError());
        QTRY_VERIFY(model.plan());
        QCOMPARE(model.planTitle(), QStringLiteral("Plan A"));
        QTest::qWait(200);
        QCOMPARE(model.planTitle(), QStringLiteral("Plan A"));

        // And back: A's slow reply, arriving after the change, is dropped.
        model.loadPlan(false);
        QTest::qWait(50);
        model.setThreadID(QStringLiteral("B"));
        QTRY_COMPARE(model.planTitle(), QStringLiteral("Plan B"));
        QTest::qWait(600);
        QCOMPARE(model.planTitle(), QStringLiteral("Plan B"));
        QVERIFY(!model.isLoading());
        QVERIFY(server.requestCount("/task_plan?thread_id=B") >= 2);
    }

    void failuresKeepThePlan_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::newRow("server error") << 500 << QByteArray(R"({"error":"boom"})") << QStringLiteral("Server error (500)");
        QTest::newRow("no content") << 204 << QByteArray() << QStringLiteral("Server error (204)");
        QTest::newRow("created") << 201 << QByteArray(kTaskPlanReplyA) << QStringLiteral("Server error (201)");
        QTest::newRow("undecodable") << 200 << QByteArray(R"({"plan":null})")
                                     << QStringLiteral("The task plan could not be read: \"thread_id\" is missing.");
        QTest::newRow("step without text") << 200 << QByteArray(R"({"thread_id":"A","plan":{"steps":[{"id":"1"}]}})")
                                           << QStringLiteral("The task plan could not be read: \"text\" is missing.");
    }
    void failuresKeepThePlan()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        bool fail = false;
        ScriptedHttpServer server([&](const ScriptedHttpServer::Request&) {
            return fail ? ScriptedHttpServer::json(status, body) : ScriptedHttpServer::json(200, kTaskPlanReplyA);
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        TaskPlanModel model(&endpoint, QStringLiteral("A"), TaskPlanStyle::sidebar);
        model.loadPlan(false);
        QTRY_VERIFY(model.plan());
        fail = true;
        model.loadPlan(false);
        QTRY_COMPARE(model.loadError(), std::optional<QString>(error));
        QCOMPARE(model.planTitle(), QStringLiteral("Plan A"));
        QTRY_VERIFY(!model.isLoading());
        // The next good reply clears the failure.
        fail = false;
        model.loadPlan(false);
        QTRY_VERIFY(!model.loadError());
        QCOMPARE(server.requests.last().headers.value("x-auth-token"), QByteArray("tok"));
    }

    void timeoutsAreRetriedTwice_data()
    {
        QTest::addColumn<int>("silentAnswers");
        QTest::addColumn<bool>("loaded");
        QTest::newRow("third answer loads") << 2 << true;
        QTest::newRow("three time-outs fail") << 3 << false;
    }
    void timeoutsAreRetriedTwice()
    {
        QFETCH(int, silentAnswers);
        QFETCH(bool, loaded);
        int seen = 0;
        ScriptedHttpServer server([&](const ScriptedHttpServer::Request&) {
            ScriptedHttpServer::Response response = ScriptedHttpServer::json(200, kTaskPlanReplyA);
            if (seen++ < silentAnswers)
                response.delayMs = -1;
            return response;
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        TaskPlanModel model(&endpoint, QStringLiteral("A"), TaskPlanStyle::sidebar);
        model.setTiming(fastTaskPlanTiming());
        model.loadPlan(false);
        QVERIFY(model.isLoading());
        QTRY_VERIFY_WITH_TIMEOUT(!model.isLoading(), 5000);
        QCOMPARE(server.requests.size(), 3);
        QCOMPARE(model.plan().has_value(), loaded);
        QCOMPARE(model.loadError(), loaded ? std::optional<QString>() : std::optional<QString>(QStringLiteral("The request timed out.")));
    }

    void withoutThreadOrAddressNothingIsSent()
    {
        ScriptedHttpServer server([](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::json(200, kTaskPlanReplyA); });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        TaskPlanModel model(&endpoint, QStringLiteral("A"), TaskPlanStyle::activityEmbed);
        model.loadPlan(false);
        QTRY_VERIFY(model.plan());
        endpoint.setIdle();
        model.loadPlan(false);
        QTRY_VERIFY(!model.plan());
        QVERIFY(!model.planSubtitle());
        QVERIFY(!model.shouldShowContent());
        model.appear(); // no address: no listener, the first load empties again
        QVERIFY(!model.isListening());
        QCOMPARE(server.requestCount("/task_plan"), 1);
        model.clearPlan();
        QTest::qWait(50);
        QCOMPARE(server.requests.size(), 1);
    }

    void subtitle_data()
    {
        QTest::addColumn<std::optional<QString>>("hint");
        QTest::addColumn<std::optional<QString>>("updated");
        QTest::addColumn<std::optional<QString>>("subtitle");
        QTest::addColumn<bool>("warning");
        const QString recent = QDateTime::currentDateTimeUtc().addSecs(-125).toString(Qt::ISODate);
        QTest::newRow("nothing") << std::optional<QString>() << std::optional<QString>() << std::optional<QString>() << false;
        QTest::newRow("spaces only") << std::optional<QString>(QStringLiteral("   ")) << std::optional<QString>()
                                     << std::optional<QString>() << false;
        QTest::newRow("hint alone") << std::optional<QString>(QStringLiteral("  May be out of date \n"))
                                    << std::optional<QString>() << std::optional<QString>(QStringLiteral("May be out of date")) << true;
        QTest::newRow("time alone") << std::optional<QString>() << std::optional<QString>(recent)
                                    << std::optional<QString>(QStringLiteral("Updated 2 min. ago")) << false;
        QTest::newRow("both") << std::optional<QString>(QStringLiteral("Old")) << std::optional<QString>(recent)
                              << std::optional<QString>(QStringLiteral("Old \u00B7 Updated 2 min. ago")) << true;
        QTest::newRow("unreadable time") << std::optional<QString>() << std::optional<QString>(QStringLiteral("2026-01-02 03:04:05"))
                                         << std::optional<QString>() << false;
    }
    void subtitle()
    {
        QFETCH(std::optional<QString>, hint);
        QFETCH(std::optional<QString>, updated);
        QFETCH(std::optional<QString>, subtitle);
        QFETCH(bool, warning);
        TaskPlanModel model(nullptr, QStringLiteral("t"), TaskPlanStyle::sidebar);
        model.applyResponse(taskPlanResponse(std::nullopt, hint, updated));
        QCOMPARE(model.planSubtitle(), subtitle);
        QCOMPARE(model.planSubtitleIsWarning(), warning);
        QVERIFY(!model.plan());
    }

    void derivedValues()
    {
        TaskPlanModel model(nullptr, QStringLiteral("t"), TaskPlanStyle::activityEmbed);
        QCOMPARE(model.planTitle(), QStringLiteral("Task plan"));
        QVERIFY(!model.progressSummary());
        QVERIFY(!model.shouldShowContent());
        TaskPlanPayload plan = taskPlanOf({{"a", "DONE"}, {"b", "skipped"}, {"c", nullptr}});
        plan.title = QString();
        model.applyResponse(taskPlanResponse(plan));
        QCOMPARE(model.planTitle(), QStringLiteral("Task plan"));
        QCOMPARE(model.progressSummary(), std::optional<QString>(QStringLiteral("1 of 3 done")));
        QVERIFY(model.shouldShowContent());
        model.applyResponse(taskPlanResponse(taskPlanOf({})));
        QVERIFY(!model.shouldShowContent()); // a plan without steps hides the embed
        QVERIFY(TaskPlanModel(nullptr, QStringLiteral("t"), TaskPlanStyle::sidebar).shouldShowContent());
    }

    void unseenUpdateWhileCollapsed()
    {
        TaskPlanModel model(nullptr, QStringLiteral("dot"), TaskPlanStyle::activityEmbed);
        model.setEmbedExpanded(false);
        QCOMPARE(UserDefaults::standard().value(TaskPlanModel::expandedStateKey(QStringLiteral("dot"))), QVariant(false));
        model.applyResponse(taskPlanResponse(taskPlanOf({{"1", "pending"}})));
        QVERIFY(!model.hasUnseenUpdate()); // a first plan is not an update
        model.applyResponse(taskPlanResponse(taskPlanOf({{"1", "pending"}})));
        QVERIFY(!model.hasUnseenUpdate()); // nor is an equal one
        model.applyResponse(taskPlanResponse(taskPlanOf({{"1", "in_progress"}})));
        QVERIFY(model.hasUnseenUpdate());
        model.setEmbedExpanded(false);
        QVERIFY(model.hasUnseenUpdate()); // collapsing again keeps it
        model.setEmbedExpanded(true);
        QVERIFY(!model.hasUnseenUpdate());
        model.applyResponse(taskPlanResponse(std::nullopt));
        QVERIFY(!model.hasUnseenUpdate()); // expanded: never

        TaskPlanModel restored(nullptr, QStringLiteral("dot"), TaskPlanStyle::activityEmbed);
        QVERIFY(restored.isEmbedExpanded());
        restored.restoreExpandedState();
        QVERIFY(restored.isEmbedExpanded()); // stored true by the last expand
        UserDefaults::standard().setValue(TaskPlanModel::expandedStateKey(QStringLiteral("dot")), false);
        restored.restoreExpandedState();
        QVERIFY(!restored.isEmbedExpanded());

        TaskPlanModel sidebar(nullptr, QStringLiteral("dot"), TaskPlanStyle::sidebar);
        sidebar.restoreExpandedState();
        sidebar.applyResponse(taskPlanResponse(taskPlanOf({{"1", "pending"}})));
        sidebar.applyResponse(taskPlanResponse(taskPlanOf({{"1", "done"}})));
        QVERIFY(!sidebar.hasUnseenUpdate());
    }

    void gateCoalescesBursts()
    {
        TaskPlanSSEReloadGate gate;
        int reloads = 0;
        gate.bind([&reloads] { ++reloads; });
        for (int i = 0; i < 10; ++i)
            gate.submit(QStringLiteral("task_plan_updated"));
        QTRY_COMPARE(reloads, 1);
        QTest::qWait(120);
        QCOMPARE(reloads, 1);
        for (int i = 0; i < 300; ++i)
            gate.submit(QStringLiteral("task_plan_updated"));
        QTRY_COMPARE(reloads, 3); // 256, then 44
        QTest::qWait(120);
        QCOMPARE(reloads, 3);
        gate.submit(QStringLiteral("task_plan_updated"));
        gate.unbindAndReset();
        QTest::qWait(150);
        QCOMPARE(reloads, 3);
        QVERIFY(!gate.isBound());
    }

    void listenerPicksAnnouncements_data()
    {
        QTest::addColumn<QByteArray>("events");
        QTest::addColumn<int>("reloads");
        QTest::newRow("no space after data:") << QByteArray("data:{\"type\":\"task_plan_updated\",\"thread_id\":\"A\"}\n\n") << 1;
        QTest::newRow("without thread id") << QByteArray("data: {\"type\":\"task_plan_updated\"}\n\n") << 1;
        QTest::newRow("empty thread id") << QByteArray("data: {\"type\":\"task_plan_updated\",\"thread_id\":\"\"}\n\n") << 1;
        QTest::newRow("burst is one reload") << QByteArray("data: {\"type\":\"task_plan_updated\"}\n\n"
                                                           "data: {\"type\":\"task_plan_updated\",\"thread_id\":\"A\"}\n\n")
                                             << 1;
        QTest::newRow("other conversation") << QByteArray("data: {\"type\":\"task_plan_updated\",\"thread_id\":\"B\"}\n\n") << 0;
        QTest::newRow("other letter case") << QByteArray("data: {\"type\":\"Task_Plan_Updated\"}\n\n") << 0;
        QTest::newRow("other lines") << QByteArray("event: task_plan_updated\nid: 1\n: comment\n\ndata: [1]\ndata: nope\n\n") << 0;
    }
    void listenerPicksAnnouncements()
    {
        QFETCH(QByteArray, events);
        QFETCH(int, reloads);
        ScriptedHttpServer server([&](const ScriptedHttpServer::Request& request) {
            if (request.target.contains("chat/stream"))
                return ScriptedHttpServer::Response{200, events, {{"Content-Type", "text/event-stream"}}, 0};
            return ScriptedHttpServer::json(200, kTaskPlanReplyA);
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        TaskPlanModel model(&endpoint, QStringLiteral("A"), TaskPlanStyle::sidebar);
        TaskPlanModel::Timing timing = fastTaskPlanTiming();
        timing.earlyEndFirstPause = std::chrono::milliseconds(5000); // one connection in this test
        model.setTiming(timing);
        model.appear();
        QTest::qWait(500);
        QCOMPARE(server.requestCount("/chat/stream?thread_id=A"), 1);
        QCOMPARE(server.requestCount("/task_plan"), 1 + reloads);
        model.disappear();
    }

    void listenerBacksOffAndRereadsTheAddress_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("fewest");
        QTest::addColumn<int>("most");
        // 403: a fixed 200 ms pause (0, 0.2 … 1.2 s). A normal end right away: 0.1, 0.2, 0.4, 0.4 … s.
        QTest::newRow("error status") << 403 << 5 << 8;
        QTest::newRow("early end") << 200 << 4 << 7;
    }
    void listenerBacksOffAndRereadsTheAddress()
    {
        QFETCH(int, status);
        QFETCH(int, fewest);
        QFETCH(int, most);
        ScriptedHttpServer server([&](const ScriptedHttpServer::Request& request) {
            if (request.target.contains("chat/stream"))
                return ScriptedHttpServer::Response{status, QByteArray(), {{"Content-Type", "text/event-stream"}}, 0};
            return ScriptedHttpServer::json(200, kTaskPlanReplyA);
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        TaskPlanModel model(&endpoint, QStringLiteral("A"), TaskPlanStyle::sidebar);
        model.setTiming(fastTaskPlanTiming());
        model.appear();
        // Paced: a busy machine's late timers only make fewer attempts in the time, never more;
        // the fewest are waited for.
        QTest::qWait(1250);
        const int attempts = server.requestCount("/chat/stream");
        QVERIFY2(attempts <= most, qPrintable(QString::number(attempts)));
        QTRY_VERIFY2_WITH_TIMEOUT(server.requestCount("/chat/stream") >= fewest,
                                  qPrintable(QString::number(server.requestCount("/chat/stream"))), 20000);

        // A backend that restarted on another port with another token is followed.
        ScriptedHttpServer moved([](const ScriptedHttpServer::Request&) {
            return ScriptedHttpServer::Response{200, QByteArray(), {{"Content-Type", "text/event-stream"}}, -1};
        });
        endpoint.setReady(moved.baseUrl(), QStringLiteral("tok2"));
        QTRY_VERIFY_WITH_TIMEOUT(moved.requestCount("/chat/stream?thread_id=A") == 1, 10000);
        QCOMPARE(moved.requests.first().headers.value("x-auth-token"), QByteArray("tok2"));
        model.disappear();
    }
};

KAVO_TEST(TestTaskPlanModel)
#include "TestTaskPlanModel.moc"

#include "activity/ActivityViewModel.h"
#include "activity/ActivityTestSupport.h"
#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "support/TestRegistry.h"

#include <QTest>

namespace {

bool hasRecent(const ActivityViewModel& model, const QString& source, const QString& state, const QString& threadOrJob)
{
    for (const ActivityItem& item : model.recentItems()) {
        if (item.source == source && item.state == state && (item.threadID == threadOrJob || item.jobID == threadOrJob))
            return true;
    }
    return false;
}

bool isLive(const ActivityViewModel& model, const QString& jobID)
{
    for (const ActivityItem& item : model.activeItems()) {
        if (item.jobID == jobID)
            return true;
    }
    return false;
}

} // namespace

// The model following the real stand-in's snapshot and stream, and its reconnection.
class TestActivityStream : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(m_standin.start(), qPrintable(m_standin.backend.standardError()));
    }

    void startReadsSnapshotThenFollowsTheStream()
    {
        m_standin.send("POST", "test/publish/activity", "{'source':'cron','state':'started','job_id':'before','summary':'Nightly'}");
        ActivityViewModel model;
        model.setTimings(quickActivityTimings());
        model.start(m_standin.endpoint());
        QVERIFY(model.isStarted());
        QTRY_VERIFY(model.connected());
        QTRY_VERIFY(isLive(model, "before"));
        QVERIFY(hasRecent(model, "cron", "started", "before"));
        QTRY_VERIFY(m_standin.activitySubscribers() >= 1);

        m_standin.send("POST", "test/publish/activity", "{'source':'cron','state':'progress','job_id':'live-1'}");
        QTRY_VERIFY(isLive(model, "live-1"));
        m_standin.send("POST", "test/publish/activity", "{'source':'cron','state':'Completed','job_id':'live-1'}");
        QTRY_VERIFY(!isLive(model, "live-1"));
        QVERIFY(hasRecent(model, "cron", "Completed", "live-1"));

        // A chat turn of the stand-in's own agent shows as one agent entry that ends completed.
        const QString thread = QStringLiteral("t-stream");
        QCOMPARE(m_standin.send("POST", "send", QStringLiteral("{'text':'hello','thread_id':'%1'}").arg(thread)).status, 200);
        QTRY_VERIFY_WITH_TIMEOUT(hasRecent(model, "agent", "completed", thread), 10000);
        int agentEntries = 0;
        for (const ActivityItem& item : model.recentItems())
            agentEntries += item.source == QLatin1String("agent") && item.threadID == thread ? 1 : 0;
        QCOMPARE(agentEntries, 1);

        QSet<QString> ids;
        for (const ActivityItem& item : model.recentItems())
            ids.insert(item.id);
        QCOMPARE(ids.size(), model.recentItems().size());
        model.stop();
    }

    void stopKeepsActivityAndDropsUndeliveredEvents()
    {
        ActivityViewModel model;
        model.setTimings(quickActivityTimings());
        model.start(m_standin.endpoint());
        QTRY_VERIFY(m_standin.activitySubscribers() >= 1);
        m_standin.send("POST", "test/publish/activity", "{'source':'cron','state':'progress','job_id':'kept'}");
        QTRY_VERIFY(isLive(model, "kept"));
        model.stop();
        QVERIFY(!model.connected());
        QVERIFY(!model.isStarted());
        QVERIFY(isLive(model, "kept"));
        m_standin.send("POST", "test/publish/activity", "{'source':'cron','state':'progress','job_id':'after-stop'}");
        QTest::qWait(300);
        QVERIFY(!isLive(model, "after-stop"));
    }

    void destroyingAStreamingModelIsSafe()
    {
        auto* model = new ActivityViewModel;
        model->setTimings(quickActivityTimings());
        model->start(m_standin.endpoint());
        QTRY_VERIFY(m_standin.activitySubscribers() >= 1);
        m_standin.send("POST", "test/publish/activity", "{'source':'cron','state':'progress','job_id':'gone'}");
        delete model; // no stop: the loops are cancelled with their owner
        QTest::qWait(300);
    }

    void startWithoutAddressStartsNothing()
    {
        StaticBackendEndpoint idle;
        ActivityViewModel model;
        model.start(&idle);
        QVERIFY(!model.isStarted());
        QTest::qWait(200);
        QVERIFY(!model.connected());
    }

    void onlyDataLinesWithTheBlankAreEvents()
    {
        const QByteArray body = "data:{\"source\":\"cron\",\"job_id\":\"no-blank\",\"state\":\"progress\"}\n\n"
                                ": keep-alive\n"
                                "event: activity\n"
                                "id: 7\n"
                                " \t data: {\"source\":\"cron\",\"job_id\":\"padded\",\"state\":\"progress\"} \r\n\r\n"
                                "data: not json\n\n"
                                "data: {\"source\":\"cron\",\"job_id\":\"last\",\"state\":\"waiting\"}\n\n";
        ScriptedHttpServer server([body](const ScriptedHttpServer::Request& request) {
            if (request.target.startsWith("/activity/stream"))
                return ScriptedHttpServer::Response{200, body, {{"Content-Type", "text/event-stream"}}, 0};
            return ScriptedHttpServer::json(200, "{}");
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        ActivityViewModel model;
        model.setTimings(quickActivityTimings());
        model.start(&endpoint);
        QTRY_VERIFY(isLive(model, "last"));
        QVERIFY(isLive(model, "padded"));
        QVERIFY(!isLive(model, "no-blank"));
        model.stop();
    }

    void earlyEndsAndErrorsBackOff_data()
    {
        QTest::addColumn<int>("streamStatus");
        QTest::newRow("stream ends at once") << 200;
        QTest::newRow("stream refused") << 503;
    }

    void earlyEndsAndErrorsBackOff()
    {
        QFETCH(int, streamStatus);
        ScriptedHttpServer server([streamStatus](const ScriptedHttpServer::Request& request) {
            if (request.target.startsWith("/activity/stream"))
                return ScriptedHttpServer::Response{streamStatus, QByteArray(), {{"Content-Type", "text/event-stream"}}, 0};
            return ScriptedHttpServer::json(200, "{\"recent\":[]}");
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        ActivityViewModel model;
        model.setTimings(quickActivityTimings());
        model.start(&endpoint);
        QTest::qWait(1500);
        // 100, 200, 400, 400 ms between attempts: a handful, never a tight loop (a busy machine's
        // late timers only make fewer in the time; the fewest are waited for).
        QVERIFY2(server.requestCount("/activity/stream") <= 7, qPrintable(QString::number(server.requestCount("/activity/stream"))));
        QTRY_VERIFY_WITH_TIMEOUT(server.requestCount("/activity/stream") >= 3, 20000);
        model.stop();
        const int attempts = server.requestCount("/activity/stream");
        if (streamStatus != 200)
            QVERIFY(server.requestCount("/activity/status") >= attempts);
        for (const ScriptedHttpServer::Request& request : server.requests)
            QCOMPARE(request.headers.value("x-auth-token"), QByteArray("tok"));
    }

    void reconnectReadsTheNewAddressAndToken()
    {
        ScriptedHttpServer gone([](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::json(503, "{}"); });
        StaticBackendEndpoint endpoint(gone.baseUrl(), QStringLiteral("old-token"));
        ActivityViewModel model;
        model.setTimings(quickActivityTimings());
        model.start(&endpoint);
        QTRY_VERIFY(gone.requestCount("/activity/stream") >= 1);
        // The backend restarted on another port with a new token.
        endpoint.setReady(m_standin.backend.baseUrl(), m_standin.backend.token());
        QTRY_VERIFY(m_standin.activitySubscribers() >= 1);
        QTRY_VERIFY(model.connected());
        m_standin.send("POST", "test/publish/activity", "{'source':'cron','state':'progress','job_id':'moved'}");
        QTRY_VERIFY(isLive(model, "moved"));
        model.stop();
    }

    // A job that ends while the stream is still opening is not on the stream: the start's
    // snapshot is asked for once the backend has the stream, so it carries the finish.
    void theStartSnapshotWaitsForTheOpenStream()
    {
        bool streamAnswered = false;
        int snapshotsBeforeTheStream = 0;
        ScriptedHttpServer server([&](const ScriptedHttpServer::Request& request) {
            if (request.target.contains("/activity/status")) {
                snapshotsBeforeTheStream += streamAnswered ? 0 : 1;
                return ScriptedHttpServer::json(200, streamAnswered
                    ? R"({"recent":[{"source":"agent","thread_id":"t-gap","run_id":"r1","state":"completed"}]})"
                    : R"({"recent":[]})");
            }
            ScriptedHttpServer::Response stream{200, {}, {{"Content-Type", "text/event-stream"}}, -1};
            stream.held = server.requestCount("/activity/stream") == 1;
            return stream;
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        ActivityViewModel model;
        model.setTimings(quickActivityTimings());
        model.start(&endpoint);
        QTRY_VERIFY(server.requestCount("/activity/stream") == 1);
        // The turn ends before the backend answers the stream.
        streamAnswered = true;
        server.releaseHeld();
        QTRY_VERIFY(hasRecent(model, "agent", "completed", "t-gap"));
        QCOMPARE(snapshotsBeforeTheStream, 0);
        model.stop();
    }

    // The first snapshot is asked for before a job finishes but answered after the stream told of
    // the finish: the job stays finished, and the snapshot's other entries still arrive.
    void aLateSnapshotKeepsNewerStreamEvents()
    {
        int streams = 0;
        ScriptedHttpServer server([&streams](const ScriptedHttpServer::Request& request) {
            if (request.target.contains("/activity/status")) {
                ScriptedHttpServer::Response held = ScriptedHttpServer::json(
                    200, R"({"active":[{"source":"cron","job_id":"late","state":"started"}],)"
                         R"("recent":[{"source":"cron","job_id":"older","state":"completed"},)"
                         R"({"source":"cron","job_id":"late","state":"started"}]})");
                held.held = true;
                return held;
            }
            if (request.target.contains("/activity/stream") && ++streams == 1)
                return ScriptedHttpServer::Response{
                    200, "data: {\"source\":\"cron\",\"job_id\":\"late\",\"state\":\"completed\"}\n\n",
                    {{"Content-Type", "text/event-stream"}}, 0};
            return ScriptedHttpServer::Response{200, {}, {}, -1};
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        ActivityViewModel model;
        model.setTimings(quickActivityTimings());
        model.start(&endpoint);
        QTRY_VERIFY(hasRecent(model, "cron", "completed", "late"));
        QVERIFY(!isLive(model, "late"));

        server.releaseHeld();
        QTRY_VERIFY(hasRecent(model, "cron", "completed", "older"));
        QVERIFY(hasRecent(model, "cron", "completed", "late"));
        QVERIFY(!hasRecent(model, "cron", "started", "late"));
        QVERIFY(!isLive(model, "late"));
        model.stop();
    }

private:
    ActivityStandin m_standin;
};

KAVO_TEST(TestActivityStream)
#include "TestActivityStream.moc"

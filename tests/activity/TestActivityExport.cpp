#include "activity/ActivityTestSupport.h"
#include "activity/ActivityViewModel.h"
#include "activity/CaptureTestSupport.h"
#include "app/BackendEndpointRef.h"
#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "app/VaultWorkspaceReload.h"
#include "platform/Notifications.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

ActivityItem exportEvent(const QString& id, const QString& runID, qint64 tsMs, qint64 seq, const QString& summary = QStringLiteral("s"))
{
    ActivityItem item;
    item.id = id;
    item.source = QStringLiteral("agent");
    item.state = QStringLiteral("completed");
    item.runID = runID;
    item.tsMs = tsMs;
    item.seq = seq;
    item.summary = summary;
    return item;
}

} // namespace

// The JSON export, the digest, the vault reload notice and the retry of scheduled jobs.
class TestActivityExport : public QObject
{
    Q_OBJECT
private slots:
    void exportHoldsTheRecordsRedacted()
    {
        ActivityViewModel model;
        model.setClock([] { return qint64(1'750'000'000'123); });
        ActivityItem secret = exportEvent(QStringLiteral("e1"), QStringLiteral("r1"), 5, 1,
                                          QStringLiteral("Authorization: Bearer abc123 done"));
        secret.meta.insert(QStringLiteral("Auth_Token"), QStringLiteral("t0ps3cret"));
        const QString text = model.exportJSON({secret});
        QVERIFY(!text.contains(QStringLiteral("abc123")));
        QVERIFY(!text.contains(QStringLiteral("t0ps3cret")));
        const QJsonObject document = QJsonDocument::fromJson(text.toUtf8()).object();
        QCOMPARE(document.value(QStringLiteral("schema")).toString(), QStringLiteral("kavo.activity.export.v1"));
        QCOMPARE(document.value(QStringLiteral("generated_at_ms")).toInteger(), qint64(1'750'000'000'123));
        QCOMPARE(document.value(QStringLiteral("session_scoped")).toBool(), true);
        QCOMPARE(document.value(QStringLiteral("items")).toArray().size(), 1);
        QCOMPARE(document.value(QStringLiteral("items")).toArray().first().toObject().value(QStringLiteral("meta")).toObject()
                     .value(QStringLiteral("Auth_Token")).toString(),
                 QStringLiteral("[redacted]"));
        QVERIFY(text.contains(QStringLiteral("\n    \"generated_at_ms\"")));
        QCOMPARE(QJsonDocument::fromJson(model.exportJSON({}).toUtf8()).object().value(QStringLiteral("items")).toArray().size(), 0);
    }

    void digestGroupsByRun_data()
    {
        QTest::addColumn<QList<ActivityItem>>("items");
        QTest::addColumn<QString>("digest");
        QTest::newRow("empty") << QList<ActivityItem>{} << "Activity digest (session only)";
        QTest::newRow("groups sorted, uncorrelated among them")
            << QList<ActivityItem>{exportEvent("1", "b", 3, 1, "three"), exportEvent("2", "a", 2, 1, "two"),
                                   exportEvent("3", "", 1, 1, "one")}
            << "Activity digest (session only)\n\nRun a (1 events)\n- [agent] completed: two\n\nRun b (1 events)\n"
               "- [agent] completed: three\n\nRun uncorrelated (1 events)\n- [agent] completed: one";
        QTest::newRow("equal times by seq, secrets redacted")
            << QList<ActivityItem>{exportEvent("1", "r", 5, 2, "second"), exportEvent("2", "r", 5, 1, "password=hunter2; ok")}
            << "Activity digest (session only)\n\nRun r (2 events)\n- [agent] completed: password: [redacted]; ok\n"
               "- [agent] completed: second";
    }
    void digestGroupsByRun()
    {
        QFETCH(QList<ActivityItem>, items);
        QTEST(ActivityViewModel::digestText(items), "digest");
    }

    void vaultReloadNoticeCarriesTheCaptureOrNothing()
    {
        QList<QVariantMap> received;
        QObject context;
        Notifications::addObserver(QStringLiteral("kavo.vaultWorkspaceShouldReload"), &context,
                                   [&received](const Notification& posted) { received.append(posted.userInfo); });
        postVaultWorkspaceShouldReload();
        postVaultWorkspaceShouldReload(QJsonObject{{QStringLiteral("id"), QStringLiteral("c1")}});
        QCOMPARE(received.size(), 2);
        QVERIFY(received.first().isEmpty());
        QCOMPARE(received.last().value(QStringLiteral("kavo.vaultCapture")).toMap().value(QStringLiteral("id")).toString(),
                 QStringLiteral("c1"));
    }

    void retryAnswersWithItsText()
    {
        ActivityStandin standin;
        QVERIFY(standin.start());
        standin.send("POST", QStringLiteral("test/scheduled_jobs"), QStringLiteral("{'id':'nightly','title':'Nightly'}"));
        ActivityItem failed;
        failed.source = QStringLiteral("Scheduler");
        failed.state = QStringLiteral("failed");
        failed.jobID = QStringLiteral("nightly");
        const BackendEndpointRef endpoint = standin.endpoint();
        const auto retry = [&](const ActivityItem& item, BackendEndpointRef backend) {
            return runCaptureTask<QString>([&](CancelToken t) { return ActivityViewModel::retryScheduledJob(t, item, backend); });
        };
        QCOMPARE(retry(failed, endpoint), QStringLiteral("Retry scheduled."));
        ActivityItem missing = failed;
        missing.jobID = QStringLiteral("gone");
        QCOMPARE(retry(missing, endpoint), QStringLiteral("Retry endpoint not found (job may have been deleted)."));
        ActivityItem unsafe = failed;
        unsafe.jobID = QStringLiteral("../x");
        QCOMPARE(retry(unsafe, endpoint), QStringLiteral("Backend returned HTTP 400."));
        ActivityItem cron = failed;
        cron.source = QStringLiteral("cron");
        QCOMPARE(retry(cron, endpoint), QStringLiteral("Retry is not supported for cron events."));
        ActivityItem noJob = failed;
        noJob.jobID.clear();
        QCOMPARE(retry(noJob, endpoint), QStringLiteral("This event has no job_id to retry."));
        StaticBackendEndpoint absent;
        QCOMPARE(retry(cron, &absent), QStringLiteral("Backend is not ready."));
        // The run shows on the activity channel.
        QTRY_VERIFY_WITH_TIMEOUT(standin.send("GET", QStringLiteral("activity/status")).body.value(QStringLiteral("recent")).toArray()
                                     .last().toObject().value(QStringLiteral("state")).toString() == QLatin1String("completed"),
                                 5000);
    }

    void retryMapsStatuses()
    {
        int status = 204;
        ScriptedHttpServer server([&](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::json(status, ""); });
        StaticBackendEndpoint endpoint;
        endpoint.setReady(server.baseUrl(), QStringLiteral("k"));
        ActivityItem failed;
        failed.source = QStringLiteral("scheduled_job");
        failed.jobID = QStringLiteral("j1");
        const BackendEndpointRef backend = &endpoint;
        QCOMPARE(runCaptureTask<QString>([&](CancelToken t) { return ActivityViewModel::retryScheduledJob(t, failed, backend); }),
                 QStringLiteral("Retry scheduled."));
        QCOMPARE(server.requests.last().target, QByteArray("/scheduled_jobs/j1/run"));
        status = 500;
        QCOMPARE(runCaptureTask<QString>([&](CancelToken t) { return ActivityViewModel::retryScheduledJob(t, failed, backend); }),
                 QStringLiteral("Backend returned HTTP 500."));
    }
};

KAVO_TEST(TestActivityExport)
#include "TestActivityExport.moc"

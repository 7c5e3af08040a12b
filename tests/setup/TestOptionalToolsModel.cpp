#include "app/StaticBackendEndpoint.h"
#include "setup/OptionalToolsModel.h"
#include "setup/SetupAlertPresenter.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"
#include "SetupTestSupport.h"

#include <QSignalSpy>
#include <QTest>
#include <QWidget>

namespace {

// The rows as "<id>:<status>[:<message>]", in screen order.
QStringList optionalToolRows(const OptionalToolsModel& model)
{
    QStringList rows;
    for (const OptionalToolStep& step : model.steps()) {
        QString status;
        switch (step.status) {
        case OptionalToolStep::Status::failed: status = QStringLiteral("failed:") + step.failureMessage; break;
        case OptionalToolStep::Status::pending: status = QStringLiteral("pending"); break;
        case OptionalToolStep::Status::running: status = QStringLiteral("running"); break;
        case OptionalToolStep::Status::done: status = QStringLiteral("done"); break;
        case OptionalToolStep::Status::skipped: status = QStringLiteral("skipped"); break;
        }
        rows << step.id + u':' + status;
    }
    return rows;
}

} // namespace

class TestOptionalToolsModel : public QObject
{
    Q_OBJECT
private slots:
    void applyingStatusReplies_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("progress");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("banner");
        QTest::newRow("kraken running after searxng")
            << "kraken" << "" << QStringList{"searxng"}
            << QStringList{"searxng:done", "kraken:running", "playwright:pending", "utility_model:pending"} << "";
        QTest::newRow("a skipped step")
            << "playwright" << "" << QStringList{"searxng", "kraken_skipped"}
            << QStringList{"searxng:done", "kraken:skipped", "playwright:running", "utility_model:pending"} << "";
        QTest::newRow("failed step named in capitals")
            << "failed" << "KRAKEN:  model files missing \t" << QStringList{"searxng"}
            << QStringList{"searxng:done", "kraken:failed:model files missing", "playwright:pending", "utility_model:pending"} << "";
        QTest::newRow("failure naming no step")
            << "failed" << "disk full" << QStringList{"searxng"}
            << QStringList{"searxng:done", "kraken:pending", "playwright:pending", "utility_model:pending"} << "disk full";
        QTest::newRow("only the prefix: the whole error")
            << "failed" << "kraken:" << QStringList()
            << QStringList{"searxng:pending", "kraken:failed:kraken:", "playwright:pending", "utility_model:pending"} << "";
        QTest::newRow("failed without an error")
            << "failed" << "" << QStringList{"searxng"}
            << QStringList{"searxng:pending", "kraken:pending", "playwright:pending", "utility_model:pending"}
            << "Setup failed. Please retry the step or continue.";
        QTest::newRow("an error on the running step")
            << "playwright" << "playwright: no browsers" << QStringList()
            << QStringList{"searxng:pending", "kraken:pending", "playwright:failed:no browsers", "utility_model:pending"} << "";
        QTest::newRow("no step: only the listed rows") << "" << "" << QStringList{"utility_model"}
            << QStringList{"searxng:pending", "kraken:pending", "playwright:pending", "utility_model:done"} << "";
    }

    void applyingStatusReplies()
    {
        QFETCH(QString, step);
        QFETCH(QString, error);
        QFETCH(QStringList, progress);
        QFETCH(QStringList, rows);
        QFETCH(QString, banner);
        OptionalToolsModel model(nullptr, nullptr);
        model.startInstall(); // no backend: nothing is sent, the rows wait
        QCOMPARE(model.phase(), OptionalToolsModel::Phase::installing);
        if (step == QLatin1String("failed") && error.isEmpty()) {
            model.applyStatus("searxng", "", {"searxng"}); // done, then the first pending one fails
            rows[0] = "searxng:done";
            rows[1] = "kraken:failed:Setup failed.";
        }
        model.applyStatus(step, error, progress);
        QCOMPARE(optionalToolRows(model), rows);
        QCOMPARE(model.installBanner(), banner);
        QVERIFY(!model.allDone());
    }

    void selectionDecidesTheRowsAndTheButton()
    {
        OptionalToolsModel model(nullptr, nullptr);
        QCOMPARE(model.primaryButtonTitle(), QStringLiteral("Install Selected"));
        QSignalSpy leaving(&model, &OptionalToolsModel::continueRequested);
        model.toggle("kraken");
        model.toggle("playwright");
        model.pressPrimary();
        QCOMPARE(optionalToolRows(model),
                 (QStringList{"searxng:pending", "kraken:skipped", "playwright:skipped", "utility_model:pending"}));
        QCOMPARE(model.primaryButtonTitle(), QStringLiteral("Skip Remaining & Continue"));
        model.applyStatus("done", "", {"searxng", "utility_model"});
        QCOMPARE(model.primaryButtonTitle(), QStringLiteral("Continue"));
        QVERIFY(leaving.wait(5000)); // about 0.8 s after "done"
        QCOMPARE(leaving.count(), 1);

        OptionalToolsModel none(nullptr, nullptr);
        QSignalSpy noneLeaving(&none, &OptionalToolsModel::continueRequested);
        for (const char* id : {"searxng", "kraken", "playwright", "utility_model"})
            none.toggle(id);
        QCOMPARE(none.primaryButtonTitle(), QStringLiteral("Continue"));
        none.pressPrimary();
        QCOMPARE(noneLeaving.count(), 1);
        QCOMPARE(none.phase(), OptionalToolsModel::Phase::selecting);
    }

    void retryThenSkipAgainstTheBackend()
    {
        StandinBackend backend;
        QVERIFY2(backend.start(), qPrintable(backend.standardError()));
        QCOMPARE(callStandin(backend, "POST", "test/setup/script",
                             {{"fail", QJsonObject{{"kraken", "model files missing"}}}, {"fail_times", 2}, {"step_seconds", 0.2}})
                     .first,
                 200);
        StaticBackendEndpoint endpoint(backend.baseUrl(), backend.token());
        QWidget window;
        SetupAlertPresenter alerts(&window);
        QList<SetupAlert> asked;
        alerts.setAnswererForTesting([&asked](const SetupAlert& alert) {
            asked << alert;
            return 0; // "Skip"
        });
        OptionalToolsModel model(&endpoint, &alerts);
        model.setPollIntervalForTesting(std::chrono::milliseconds(100));
        QSignalSpy leaving(&model, &OptionalToolsModel::continueRequested);
        model.startInstall();
        QTRY_VERIFY_WITH_TIMEOUT(optionalToolRows(model).contains("kraken:failed:model files missing") && !model.isPolling(), 15000);
        QVERIFY(optionalToolRows(model).contains("searxng:done"));

        model.retryStep("kraken");
        QVERIFY(optionalToolRows(model).contains("kraken:running"));
        QTRY_VERIFY_WITH_TIMEOUT(model.isPolling(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(optionalToolRows(model).contains("kraken:failed:model files missing") && !model.isPolling(), 15000);

        model.confirmSkip("kraken");
        QTRY_VERIFY_WITH_TIMEOUT(optionalToolRows(model).contains("kraken:skipped"), 10000);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().title, QStringLiteral("Skip this step?"));
        QVERIFY(asked.first().message.startsWith(QLatin1String("OCR will not be available")));
        // Skipping the failed step lets the run go on, and the poll follows it to the end.
        QTRY_VERIFY_WITH_TIMEOUT(model.allDone(), 15000);
        QCOMPARE(optionalToolRows(model),
                 (QStringList{"searxng:done", "kraken:skipped", "playwright:done", "utility_model:done"}));
        QVERIFY(leaving.wait(5000));
    }

    void aRetryConflictKeepsFollowingTheRun()
    {
        StandinBackend backend;
        QVERIFY2(backend.start(), qPrintable(backend.standardError()));
        callStandin(backend, "POST", "test/setup/script",
                    {{"fail", QJsonObject{{"searxng", "docker"}}}, {"retry_conflicts", 1}, {"step_seconds", 0.2}});
        StaticBackendEndpoint endpoint(backend.baseUrl(), backend.token());
        OptionalToolsModel model(&endpoint, nullptr);
        model.setPollIntervalForTesting(std::chrono::milliseconds(100));
        model.toggle("kraken");
        model.toggle("playwright");
        model.toggle("utility_model");
        model.startInstall();
        QTRY_VERIFY_WITH_TIMEOUT(!model.isPolling() && optionalToolRows(model).first().startsWith("searxng:failed:permission denied"),
                                 15000);
        model.retryStep("searxng");
        QTRY_COMPARE_WITH_TIMEOUT(model.installBanner(), QStringLiteral("A retry of searxng is already in progress."), 10000);
        QVERIFY(optionalToolRows(model).first() == "searxng:running" || model.isPolling());
        QVERIFY2(model.isPolling(), "a 409 still follows the run");
    }
};

KAVO_TEST(TestOptionalToolsModel)
#include "TestOptionalToolsModel.moc"

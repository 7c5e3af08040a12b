#include "activity/ActivityItem.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "trust/DiagnosticsReport.h"
#include "window/BackendStatusView.h"

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

const QDateTime kStatusViewTestDate = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);

ActivityItem statusViewTestItem(int index, const QString& summary, const QString& runID = {})
{
    ActivityItem item;
    item.source = QStringLiteral("agent");
    item.state = QStringLiteral("done");
    item.summary = summary;
    item.runID = runID;
    item.timestamp = kStatusViewTestDate.addSecs(index);
    return item;
}

} // namespace

// The start-up and failure views of the main window's workspace and the support snippet
// behind "Copy support snippet".
class TestBackendStatusView : public QObject
{
    Q_OBJECT
private slots:
    void failureBannerShowsTheRedactedOutput()
    {
        int retries = 0;
        int copies = 0;
        BackendStatusView view([&] { ++retries; }, [&] { ++copies; });
        view.resize(720, 520);
        view.show();
        QVERIFY(!view.isShowingFailure());
        QCOMPARE(view.startingLabel()->text(), QStringLiteral("Starting backend..."));
        // A start that never fails builds no failure page.
        QVERIFY(!view.failureMessageLabel());
        QVERIFY(!view.errorOutputView());

        const QString output = QStringLiteral("Traceback in ") + QDir::homePath()
                               + QStringLiteral("/.kavo/app.py\nOPENAI_API_KEY=sk-abcdefghijklmnopqrstuvwx\n");
        view.showFailure(QStringLiteral("Backend crashed 3 times.\nTry Retry."), output);
        QVERIFY(view.isShowingFailure());
        QCOMPARE(view.failureMessageLabel()->text(), QStringLiteral("Backend crashed 3 times.\nTry Retry."));
        const QString shown = view.errorOutputView()->toPlainText();
        QVERIFY(shown.contains(QStringLiteral("Traceback in ~/.kavo/app.py")));
        QVERIFY2(!shown.contains(QStringLiteral("sk-abcdefghijklmnopqrstuvwx")), qPrintable(shown));
        QVERIFY(view.errorOutputView()->isVisible());
        QVERIFY(view.errorOutputView()->isReadOnly());
        QVERIFY(view.errorOutputView()->maximumHeight() <= 160);

        QVERIFY(view.retryButton()->isDefault());
        QTest::keyClick(view.retryButton(), Qt::Key_Return);
        view.copySnippetButton()->click();
        QCOMPARE(retries, 1);
        QCOMPARE(copies, 1);
        QCOMPARE(view.copySnippetButton()->toolTip(),
                 QStringLiteral("Copy a redacted diagnostics snippet to share with support."));

        view.showFailure(QStringLiteral("No Python found."), QString());
        QVERIFY(!view.errorOutputView()->isVisible());
    }

    void rendersBothStates_data() { addAppearanceRows(); }

    void rendersBothStates()
    {
        RowAppearance look;
        BackendStatusView view({}, {});
        view.resize(720, 520);
        view.show();
        QVERIFY(view.grab().save(shotPath(QStringLiteral("backend-starting-") + look.suffix())));
        view.showFailure(QStringLiteral("The backend exited during start-up (status 1)."),
                         QStringLiteral("Traceback (most recent call last):\n  File \"kavo_backend.py\", line 3\n"
                                        "ModuleNotFoundError: No module named 'kavo_server'\n"));
        QVERIFY(view.grab().save(shotPath(QStringLiteral("backend-failed-") + look.suffix())));
    }

    void regularReportListsTheLastEvents()
    {
        QList<ActivityItem> items;
        for (int i = 0; i < 61; ++i)
            items << statusViewTestItem(i, QStringLiteral("step %1").arg(i), i == 60 ? QStringLiteral("r-9") : QString());
        items[59].summary = QString(300, QLatin1Char('a'));
        const QString report = diagnosticsReport(QStringLiteral("0.9.3"), std::nullopt, QStringLiteral("ready"),
                                                 QStringLiteral("Tiny-Model"), items, kStatusViewTestDate);
        const QStringList lines = report.split(QLatin1Char('\n'));
        QCOMPARE(lines.at(0), QStringLiteral("Kavo diagnostics report (kavo-diagnostics-v1)"));
        QCOMPARE(lines.at(1), QStringLiteral("App: 0.9.3 (unknown)"));
        QCOMPARE(lines.at(2), QStringLiteral("Backend: ready"));
        QCOMPARE(lines.at(3), QStringLiteral("Active model: Tiny-Model"));
        QCOMPARE(lines.at(4), QStringLiteral("Generated: 2026-03-04T05:06:07Z"));
        QCOMPARE(lines.at(5), QString());
        QCOMPARE(lines.at(6), QStringLiteral("Recent activity (last 60 redacted events)"));
        QCOMPARE(lines.at(7), QString(61, QLatin1Char('-')));
        QCOMPARE(lines.at(8), QStringLiteral("[2026-03-04T05:06:08Z] agent/done: step 1"));
        QCOMPARE(lines.at(66), QString(QStringLiteral("[2026-03-04T05:07:06Z] agent/done: ")) + QString(240, QLatin1Char('a'))
                                   + QStringLiteral("\u2026"));
        QCOMPARE(lines.at(67), QStringLiteral("[2026-03-04T05:07:07Z] agent/done run=r-9: step 60"));
        QVERIFY(report.endsWith(QLatin1Char('\n')));

        const QString empty = diagnosticsReport(std::nullopt, std::nullopt, QStringLiteral("idle"), QString(), {},
                                                kStatusViewTestDate);
        QVERIFY(empty.contains(QStringLiteral("App: unknown (unknown)\nBackend: idle\nGenerated: ")));
        QVERIFY(empty.endsWith(QStringLiteral("(last 0 redacted events)\n") + QString(61, QLatin1Char('-'))
                               + QStringLiteral("\n(no recent events)\n")));
    }

    void failureReportCarriesTheRedactedOutput()
    {
        const QString report = backendFailureDiagnosticsReport(
            QStringLiteral("0.9.3"), QStringLiteral("42"), QStringLiteral("  token=abcdef123456 failed\n"),
            QStringLiteral("Authorization: Bearer abcdefghijklmnop\n"), kStatusViewTestDate);
        const QStringList lines = report.split(QLatin1Char('\n'));
        QCOMPARE(lines.at(0), QStringLiteral("Kavo diagnostics report (kavo-diagnostics-v1,backend-startup-failure)"));
        QCOMPARE(lines.at(1), QStringLiteral("App: 0.9.3 (42)"));
        QCOMPARE(lines.at(2), QStringLiteral("Backend: failed to start"));
        QCOMPARE(lines.at(5), QStringLiteral("Failure message:"));
        QCOMPARE(lines.at(6), QStringLiteral("token: [redacted] failed"));
        QCOMPARE(lines.at(8), QStringLiteral("Process stderr (redacted, best-effort; capped):"));
        QCOMPARE(lines.at(10), QStringLiteral("authorization: [redacted]"));

        const QString quiet = backendFailureDiagnosticsReport(std::nullopt, std::nullopt, QStringLiteral("x"), QString(),
                                                              kStatusViewTestDate);
        QVERIFY(quiet.endsWith(QStringLiteral("\n(no stderr captured)\n")));
        const QString capped = redactedDiagnosticsErrorOutput(QString(13000, QLatin1Char('e')));
        QCOMPARE(capped.size(), 12001);
        QVERIFY(capped.endsWith(QStringLiteral("\u2026")));
    }
};

KAVO_TEST(TestBackendStatusView)
#include "TestBackendStatusView.moc"

#include "activity/ActivityTestSupport.h"
#include "activity/ActivityViewModel.h"
#include "activity/AttentionStripView.h"
#include "support/TestRegistry.h"

#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

namespace {

QStringList boardTaskStates(const ActivityViewModel& model, const QString& taskID)
{
    QStringList states;
    for (const ActivityItem& item : model.recentItems()) {
        if (item.source == QLatin1String("kanban-worker") && item.jobID == taskID)
            states.append(item.state);
    }
    return states;
}

} // namespace

// A board task's attempts as the activity shows them, against the stand-in's own workers.
class TestBoardTaskActivity : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(m_standin.start(), qPrintable(m_standin.backend.standardError()));
        // A failed attempt waits its retry until the test moves the board's clock past it.
        QCOMPARE(m_standin.send("POST", "test/kanban/clock", "{'now': 2000000000}").status, 200);
        QCOMPARE(m_standin.send("POST", "preferences",
                                "{'_config_kanban': {'tick_seconds': 0.05, 'retry_backoff_base_seconds': 600, "
                                "'failure_limit': 3}}")
                     .status,
                 200);
    }

    void aFailedAttemptLeavesTheFailuresOnceTheRetryWorked()
    {
        ActivityViewModel activity;
        activity.setTimings(quickActivityTimings());
        activity.start(m_standin.endpoint());
        QTRY_VERIFY(activity.connected());
        QTRY_VERIFY(m_standin.activitySubscribers() >= 1);
        QWidget host;
        auto* column = new QVBoxLayout(&host);
        auto* strip = new AttentionStripView(&activity, nullptr, nullptr, [](AttentionStripView::AttentionKind) {});
        column->addWidget(strip);
        host.resize(360, 120);
        host.show();

        QCOMPARE(m_standin.send("POST", "test/kanban/worker_mode", "{'mode': 'fail'}").status, 200);
        const BackendTestSupport::HttpResult created = m_standin.send("POST", "kanban/tasks", "{'title': 'Sort the photos'}");
        const QString taskID = created.body.value(QStringLiteral("id")).toString();
        QVERIFY(!taskID.isEmpty());
        // The attempt shows while it runs and as a failure once it failed.
        QTRY_COMPARE_WITH_TIMEOUT(boardTaskStates(activity, taskID), QStringList{QStringLiteral("error")}, 10000);
        QTRY_COMPARE(strip->pillButtons().size(), 1);
        QCOMPARE(strip->pillButtons().first()->accessibleName(), QStringLiteral("Warning: Recent failures, 1 error"));

        // Its retry works: the task's one entry ends completed, and nothing failed any more.
        QCOMPARE(m_standin.send("POST", "test/kanban/worker_mode", "{'mode': 'normal'}").status, 200);
        QCOMPARE(m_standin.send("POST", "test/kanban/clock", "{'now': 2000001000}").status, 200);
        QTRY_COMPARE_WITH_TIMEOUT(boardTaskStates(activity, taskID), QStringList{QStringLiteral("completed")}, 10000);
        QTRY_VERIFY(strip->pillButtons().isEmpty());
        activity.stop();
    }

private:
    ActivityStandin m_standin;
};

KAVO_TEST(TestBoardTaskActivity)
#include "TestBoardTaskActivity.moc"

#include "activity/ActivityFeedPulseClock.h"
#include "activity/ActivityFeedRow.h"
#include "activity/ActivityFeedTurnBudget.h"
#include "activity/ActivityFeedView.h"
#include "activity/ActivityViewModel.h"
#include "support/TestRegistry.h"

#include <QList>
#include <QScrollArea>
#include <QTest>
#include <QWidget>


namespace {

constexpr qint64 kTurnsNowMs = 1'750'000'000'000;

// A burst of cron events with their own jobs, `count` of them from `first` on.
QStringList turnsBurst(int first, int count)
{
    QStringList events;
    for (int i = first; i < first + count; ++i) {
        events << QStringLiteral("{\"source\":\"cron\",\"job_id\":\"job-%1\",\"state\":\"progress\","
                                 "\"summary\":\"Step %1 of the nightly import\",\"seq\":%1}")
                      .arg(i);
    }
    return events;
}

} // namespace

// How the feed spreads a burst over turns of the event loop: each turn works while its time
// lasts and at least one step, the list is laid out once the rows changed, and only the rows in
// sight repaint as they breathe.
class TestActivityFeedTurns : public QObject
{
    Q_OBJECT

private slots:
    void aTurnWorksWhileItsTimeLastsAndAlwaysOneStep_data()
    {
        QTest::addColumn<qint64>("budgetNs");
        QTest::addColumn<QList<qint64>>("stepCostsNs");
        QTest::addColumn<int>("steps");
        QTest::newRow("cheap steps fill the turn") << qint64(1000) << QList<qint64>{100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100}
                                                   << 10;
        QTest::newRow("the turn ends at its time") << qint64(1000) << QList<qint64>{400, 400, 400, 400} << 3;
        QTest::newRow("a slow first step still runs") << qint64(1000) << QList<qint64>{5000, 10, 10} << 1;
        QTest::newRow("no time at all") << qint64(0) << QList<qint64>{10, 10, 10} << 1;
        QTest::newRow("work done within the turn") << qint64(1000) << QList<qint64>{10, 10} << 2;
    }

    void aTurnWorksWhileItsTimeLastsAndAlwaysOneStep()
    {
        QFETCH(qint64, budgetNs);
        QFETCH(QList<qint64>, stepCostsNs);
        QFETCH(int, steps);
        qint64 now = 0;
        ActivityFeedTurnBudget turn(budgetNs, [&now] { return now; });
        int done = 0;
        for (const qint64 cost : stepCostsNs) {
            if (!turn.allowsStep())
                break;
            ++done;
            now += cost;
        }
        QCOMPARE(done, steps);
        QCOMPARE(turn.steps(), steps);
        QCOMPARE(turn.isSpent(), steps < stepCostsNs.size());
        // Once refused, a turn stays spent even if the clock were to allow more.
        if (turn.isSpent()) {
            now = 0;
            QVERIFY(!turn.allowsStep());
        }
    }

    void rowsSlicedOverTurnsAreLaidOutInListOrder()
    {
        ActivityViewModel model;
        model.setClock([] { return kTurnsNowMs; });
        ActivityFeedView feed(&model, QString(), {}, {}, {});
        feed.resize(460, 800);
        feed.show();
        QVERIFY(QTest::qWaitForWindowExposed(&feed));
        // Each burst replaces the whole list; rows are shown over several turns while the list's
        // layout is held, and the list must still be laid out at the end.
        for (int first : {1, 301}) {
            model.applyEventBatch(turnsBurst(first, 300));
            QTRY_VERIFY_WITH_TIMEOUT(!feed.hasSyncPending(), 20000);
        }
        // The held layout is let go on a later turn than the last slice: wait for the order itself.
        const auto firstOutOfOrder = [&feed]() -> qsizetype {
            const QList<ActivityFeedRow*> rows = feed.rows();
            for (qsizetype i = 1; i < rows.size(); ++i) {
                if (rows.at(i)->height() <= 0 || rows.at(i)->geometry().top() <= rows.at(i - 1)->geometry().bottom())
                    return i;
            }
            return -1;
        };
        QTRY_COMPARE_WITH_TIMEOUT(firstOutOfOrder(), qsizetype(-1), 5000);
        QCOMPARE(feed.rows().size(), 300);
        // The newest event is in sight at the foot of the list.
        const auto inSight = [&feed] {
            QScrollArea* list = feed.listArea();
            return list->viewport()->rect().translated(-list->widget()->pos()).intersects(feed.rows().constLast()->geometry());
        };
        QTRY_VERIFY_WITH_TIMEOUT(inSight(), 5000);
    }

    void aFilterThatMatchesNothingKeepsTheRowsForTheNextKeystroke()
    {
        ActivityViewModel model;
        model.setClock([] { return kTurnsNowMs; });
        model.applyEventBatch(turnsBurst(1, 40));
        ActivityFeedView feed(&model, QString(), {}, {}, {});
        feed.resize(460, 800);
        feed.show();
        QVERIFY(QTest::qWaitForWindowExposed(&feed));
        QTRY_VERIFY_WITH_TIMEOUT(!feed.hasSyncPending(), 20000);
        feed.setFilterText(QStringLiteral("nothing like this"));
        feed.applyFilterNow();
        QVERIFY(!feed.isListShown());
        QVERIFY(feed.emptyState()->isVisible());
        QVERIFY(feed.visibleItems().isEmpty());
        feed.setFilterText(QStringLiteral("import"));
        feed.applyFilterNow();
        QVERIFY(feed.isListShown());
        QCOMPARE(feed.visibleItems().size(), 40);
        for (ActivityFeedRow* row : feed.rows())
            QVERIFY(row->isVisible());
        feed.setFilterText(QStringLiteral("Step 7 "));
        feed.applyFilterNow();
        QCOMPARE(feed.visibleItems().size(), 1);
        int shown = 0;
        for (ActivityFeedRow* row : feed.rows())
            shown += row->isVisible() ? 1 : 0;
        QCOMPARE(shown, 1);
    }

    void onlyBreathingRowsInSightRepaint()
    {
        QWidget list;
        list.resize(200, 400);
        QWidget inSight(&list);
        inSight.setGeometry(0, 10, 200, 40);
        QWidget scrolledAway(&list);
        scrolledAway.setGeometry(0, 300, 200, 40);
        QRect visible(0, 0, 200, 100);
        ActivityFeedPulseClock clock([&visible] { return visible; });
        int inSightFrames = 0;
        int awayFrames = 0;
        clock.join(&inSight, &inSight, [&inSightFrames] { ++inSightFrames; });
        clock.join(&scrolledAway, &scrolledAway, [&awayFrames] { ++awayFrames; });
        QVERIFY(clock.isTicking());
        QTRY_VERIFY_WITH_TIMEOUT(inSightFrames >= 3, 5000);
        QCOMPARE(awayFrames, 0);
        // Scrolled into sight, it repaints with the clock from then on.
        visible = QRect(0, 280, 200, 100);
        const int before = inSightFrames;
        QTRY_VERIFY_WITH_TIMEOUT(awayFrames >= 3, 5000);
        QCOMPARE(inSightFrames, before);
        clock.leave(&inSight);
        clock.leave(&scrolledAway);
        QVERIFY(!clock.contains(&inSight));
        QTRY_VERIFY_WITH_TIMEOUT(!clock.isTicking(), 5000);
    }

    void eachRowBreathesInItsOwnPhase_data()
    {
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<double>("value");
        QTest::newRow("at rest when it starts") << qint64(0) << 1.0;
        QTest::newRow("deepest mid-breath") << qint64(700) << 0.4;
        QTest::newRow("at rest after a breath") << qint64(1400) << 1.0;
        QTest::newRow("the next breath") << qint64(2100) << 0.4;
    }

    void eachRowBreathesInItsOwnPhase()
    {
        QFETCH(qint64, elapsedMs);
        QFETCH(double, value);
        QVERIFY(qAbs(ActivityFeedPulseClock::pulseValue(elapsedMs, 1400, 0.6) - value) < 1e-9);
    }
};

KAVO_TEST(TestActivityFeedTurns)
#include "TestActivityFeedTurns.moc"

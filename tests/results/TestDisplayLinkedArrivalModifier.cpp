#include "design/DisplayLinkedArrivalModifier.h"
#include "design/MotionContext.h"
#include "platform/AppClock.h"
#include "support/TestRegistry.h"

#include <QCoreApplication>
#include <QTest>
#include <QWidget>

#include <optional>

namespace {

MotionContext arrivalContext(MotionPreference preference, bool reduceMotion)
{
    MotionContext context;
    context.preference = preference;
    context.reduceMotion = reduceMotion;
    return context;
}

} // namespace

// Newly arrived rows: chat rows ease in once, feed rows frame by frame, each reporting once.
class TestDisplayLinkedArrivalModifier : public QObject
{
    Q_OBJECT
private slots:
    void durationsFollowTheMotionContext_data()
    {
        QTest::addColumn<int>("preference");
        QTest::addColumn<bool>("reduce");
        QTest::addColumn<double>("chat");
        QTest::addColumn<double>("feed");
        QTest::addColumn<bool>("rises");
        QTest::newRow("standard") << int(MotionPreference::Standard) << false << 0.22 << 0.47 << true;
        QTest::newRow("vivid") << int(MotionPreference::Vivid) << false << 0.22 << 0.47 << true;
        QTest::newRow("calm") << int(MotionPreference::Calm) << false << 0.08 << 0.08 << false;
        QTest::newRow("reduce motion") << int(MotionPreference::Vivid) << true << 0.08 << 0.08 << false;
    }

    void durationsFollowTheMotionContext()
    {
        QFETCH(int, preference);
        QFETCH(bool, reduce);
        QFETCH(double, chat);
        QFETCH(double, feed);
        QFETCH(bool, rises);
        const MotionContext context = arrivalContext(MotionPreference(preference), reduce);
        QCOMPARE(DisplayLinkedArrivalModifier::duration(DisplayLinkedArrivalRole::agent, context), chat);
        QCOMPARE(DisplayLinkedArrivalModifier::duration(DisplayLinkedArrivalRole::feed, context), feed);
        QCOMPARE(DisplayLinkedArrivalModifier::rises(false, context), rises);
        QCOMPARE(DisplayLinkedArrivalModifier::feedOffset(0, context), rises ? 12.0 : 0.0);
    }

    void feedFramesEaseIn()
    {
        const MotionContext standard;
        QCOMPARE(DisplayLinkedArrivalModifier::feedEasedProgress(0, standard), 0.0);
        QVERIFY(qFuzzyCompare(DisplayLinkedArrivalModifier::feedEasedProgress(0.235, standard), 0.25));
        QVERIFY(qFuzzyCompare(DisplayLinkedArrivalModifier::feedOffset(0.235, standard), 9.0));
        QCOMPARE(DisplayLinkedArrivalModifier::feedEasedProgress(2.0, standard), 1.0);
        QCOMPARE(DisplayLinkedArrivalModifier::feedOffset(2.0, standard), 0.0);
    }

    void feedRowWaitsLoweredThenReportsOnceAfterItsDuration()
    {
        QWidget row;
        row.resize(100, 20);
        int reports = 0;
        auto* arrival = new DisplayLinkedArrivalModifier(&row, DisplayLinkedArrivalRole::feed, true, false,
                                                         MotionContext(), [&reports] { ++reports; });
        ManualClock clock;
        arrival->setClock(clock);
        QCOMPARE(arrival->contentOpacity(), 0.0);
        QCOMPARE(arrival->contentOffset(), 12.0);
        row.show();
        QTRY_VERIFY(arrival->isFeedRunning());
        // Frames go on drawing; the arrival lasts its whole duration on the clock.
        clock.advance(469);
        QTRY_VERIFY(arrival->progress() > 0);
        QCOMPARE(reports, 0);
        QVERIFY(arrival->isFeedRunning());
        clock.advance(1);
        QTRY_COMPARE(reports, 1);
        QVERIFY(!row.graphicsEffect());
        // Turning it off and on again replays nothing.
        arrival->setEnabled(false);
        arrival->setEnabled(true);
        clock.advance(1000);
        QCoreApplication::processEvents();
        QCOMPARE(reports, 1);
    }

    void disabledRowsShowAtOnceAndReportOnce_data()
    {
        QTest::addColumn<int>("role");
        QTest::newRow("chat") << int(DisplayLinkedArrivalRole::agent);
        QTest::newRow("feed") << int(DisplayLinkedArrivalRole::feed);
    }

    void disabledRowsShowAtOnceAndReportOnce()
    {
        QFETCH(int, role);
        QWidget row;
        int reports = 0;
        auto* arrival = new DisplayLinkedArrivalModifier(&row, DisplayLinkedArrivalRole(role), false, false,
                                                         MotionContext(), [&reports] { ++reports; });
        QCOMPARE(arrival->contentOpacity(), 1.0);
        QVERIFY(!row.graphicsEffect());
        row.show();
        QTRY_COMPARE(reports, 1);
        row.hide();
        row.show();
        QCoreApplication::processEvents();
        QCOMPARE(reports, 1);
    }

    void turningAChatArrivalOffMidwayCompletesItOnce()
    {
        QWidget row;
        int reports = 0;
        auto* arrival = new DisplayLinkedArrivalModifier(&row, DisplayLinkedArrivalRole::user, true, false,
                                                         MotionContext(), [&reports] { ++reports; });
        ManualClock clock;
        arrival->setClock(clock);
        row.show();
        // The arrival has started once its completion is due.
        QTRY_COMPARE(clock.msUntilNext(), std::optional<qint64>(220));
        clock.advance(219);
        QVERIFY(!arrival->isCompleted());
        arrival->setEnabled(false);
        QCOMPARE(reports, 1);
        QCOMPARE(arrival->contentOpacity(), 1.0);
        clock.advance(1000); // the scheduled completion does nothing more
        QCOMPARE(reports, 1);
    }

    void streamingReplyLatchesItsFadeOnly()
    {
        QWidget row;
        auto* arrival = new DisplayLinkedArrivalModifier(&row, DisplayLinkedArrivalRole::agent, true, true,
                                                         MotionContext());
        QCOMPARE(arrival->contentOffset(), 0.0);
        row.show();
        QTRY_VERIFY(arrival->isCompleted());
    }

    void feedRowDisabledWhileWaitingCompletesAtOnce()
    {
        QWidget row; // never shown: the arrival waits
        int reports = 0;
        auto* arrival = new DisplayLinkedArrivalModifier(&row, DisplayLinkedArrivalRole::feed, true, false,
                                                         MotionContext(), [&reports] { ++reports; });
        arrival->setEnabled(false);
        QCOMPARE(reports, 1);
        QVERIFY(arrival->isCompleted());
    }
};

KAVO_TEST(TestDisplayLinkedArrivalModifier)
#include "TestDisplayLinkedArrivalModifier.moc"

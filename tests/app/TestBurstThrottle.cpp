#include "app/BurstThrottle.h"
#include "platform/AppClock.h"
#include "support/TestRegistry.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <numeric>

using namespace std::chrono_literals;

namespace {

// Runs the queued submissions; the windows wait on the test's clock.
void drainQueuedWork()
{
    QCoreApplication::sendPostedEvents();
}

QList<int> range(int from, int to)
{
    QList<int> items(to - from);
    std::iota(items.begin(), items.end(), from);
    return items;
}

} // namespace

class TestBurstThrottle : public QObject
{
    Q_OBJECT
private slots:
    void singleItemArrivesOneWindowLater()
    {
        ManualClock clock;
        BurstThrottle<QString> throttle(50ms, 256, BurstOverflowPolicy::flushOnFull, clock);
        QList<QStringList> batches;
        throttle.subscribe(this, [&](const QStringList& batch) { batches << batch; });
        throttle.submit(QStringLiteral("one"));
        drainQueuedWork();
        clock.advance(49);
        QVERIFY(batches.isEmpty());
        clock.advance(1);
        QCOMPARE(batches, QList<QStringList>{QStringList{"one"}});
        clock.advance(1000);
        QCOMPARE(batches.size(), 1); // no empty batch follows
        QCOMPARE(clock.msUntilNext(), std::nullopt);
    }

    void fullWindowsFlushAtOnce()
    {
        ManualClock clock;
        BurstThrottle<int> throttle(1000ms, 256, BurstOverflowPolicy::flushOnFull, clock);
        QList<QList<int>> batches;
        throttle.subscribe(this, [&](const QList<int>& batch) { batches << batch; });
        for (int i = 0; i < 600; ++i)
            throttle.submit(i);
        drainQueuedWork();
        QCOMPARE(batches.size(), 2);
        QCOMPARE(batches[0], range(0, 256));
        QCOMPARE(batches[1], range(256, 512));
        QCOMPARE(throttle.overflowFlushesSinceLastFlush(), 1);
        clock.advance(1000);
        QCOMPARE(batches.size(), 3);
        QCOMPARE(batches[2], range(512, 600));
        QCOMPARE(throttle.overflowFlushesSinceLastFlush(), 0);
        clock.advance(5000);
        QCOMPARE(batches.size(), 3);
    }

    void dropOldestKeepsTheNewest()
    {
        ManualClock clock;
        BurstThrottle<int> throttle(200ms, 256, BurstOverflowPolicy::dropOldest, clock);
        QList<QList<int>> batches;
        throttle.subscribe(this, [&](const QList<int>& batch) { batches << batch; });
        for (int i = 0; i < 300; ++i)
            throttle.submit(i);
        drainQueuedWork();
        QVERIFY(batches.isEmpty());
        QCOMPARE(throttle.droppedSinceLastFlush(), 44);
        clock.advance(200);
        QCOMPARE(batches.size(), 1);
        QCOMPARE(batches[0], range(44, 300));
        QCOMPARE(throttle.droppedSinceLastFlush(), 0);
    }

    void resetDeliversNothing()
    {
        ManualClock clock;
        BurstThrottle<int> throttle(100ms, 256, BurstOverflowPolicy::flushOnFull, clock);
        QList<QList<int>> batches;
        throttle.subscribe(this, [&](const QList<int>& batch) { batches << batch; });
        throttle.submit(1);
        throttle.submit(2);
        drainQueuedWork();
        throttle.reset();
        drainQueuedWork();
        clock.advance(100);
        QVERIFY(batches.isEmpty());
        throttle.submit(3);
        drainQueuedWork();
        clock.advance(100);
        QCOMPARE(batches, QList<QList<int>>{QList<int>{3}});
    }

    void releasedWithItemsPendingDeliversNothing()
    {
        ManualClock clock;
        QList<QList<int>> batches;
        {
            BurstThrottle<int> throttle(50ms, 256, BurstOverflowPolicy::flushOnFull, clock);
            throttle.subscribe(this, [&](const QList<int>& batch) { batches << batch; });
            throttle.submit(1);
            drainQueuedWork();
            throttle.submit(2); // still queued when the throttle goes
        }
        drainQueuedWork();
        clock.advance(1000);
        QVERIFY(batches.isEmpty());
    }

    void subscriberContextEndsDelivery()
    {
        ManualClock clock;
        BurstThrottle<int> throttle(30ms, 256, BurstOverflowPolicy::flushOnFull, clock);
        int delivered = 0;
        auto* context = new QObject;
        throttle.subscribe(context, [&](const QList<int>&) { ++delivered; });
        throttle.submit(1);
        drainQueuedWork();
        clock.advance(30);
        QCOMPARE(delivered, 1);
        delete context;
        throttle.submit(2);
        drainQueuedWork();
        clock.advance(30);
        QCOMPARE(delivered, 1);
    }

    // Real threads and the application's clock.
    void submissionsFromOtherThreadsArriveOnTheOwnersThread()
    {
        BurstThrottle<int> throttle(50ms, 256, BurstOverflowPolicy::flushOnFull);
        QList<int> received;
        bool onOwnerThread = true;
        throttle.subscribe(this, [&](const QList<int>& batch) {
            onOwnerThread = onOwnerThread && QThread::currentThread() == thread();
            received << batch;
        });
        QList<QThread*> threads;
        for (int t = 0; t < 4; ++t) {
            threads << QThread::create([&throttle, t] {
                for (int i = 0; i < 100; ++i)
                    throttle.submit(t * 1000 + i);
            });
            threads.last()->start();
        }
        for (QThread* t : threads) {
            QVERIFY(t->wait(5000));
            delete t;
        }
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), 400, 20000);
        QVERIFY(onOwnerThread);
        for (int t = 0; t < 4; ++t) {
            QList<int> ofThread;
            for (int value : received)
                if (value / 1000 == t)
                    ofThread << value;
            QCOMPARE(ofThread, range(t * 1000, t * 1000 + 100));
        }
    }
};

KAVO_TEST(TestBurstThrottle)
#include "TestBurstThrottle.moc"

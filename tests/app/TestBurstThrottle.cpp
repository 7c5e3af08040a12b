#include "app/BurstThrottle.h"
#include "support/TestRegistry.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <numeric>

using namespace std::chrono_literals;

namespace {

// Runs the queued submissions without letting a window pass.
void drainQueuedWork()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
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
        BurstThrottle<QString> throttle(50ms, 256, BurstOverflowPolicy::flushOnFull);
        QList<QStringList> batches;
        QElapsedTimer clock;
        qint64 deliveredAfter = -1;
        throttle.subscribe(this, [&](const QStringList& batch) {
            batches << batch;
            deliveredAfter = clock.elapsed();
        });
        clock.start();
        throttle.submit(QStringLiteral("one"));
        QTRY_COMPARE(batches.size(), 1);
        QCOMPARE(batches.first(), QStringList{"one"});
        QVERIFY2(deliveredAfter >= 45, qPrintable(QString::number(deliveredAfter)));
        QTest::qWait(120);
        QCOMPARE(batches.size(), 1); // no empty batch follows
    }

    void fullWindowsFlushAtOnce()
    {
        // A window far longer than the turns that flush the full ones, even on a busy machine.
        BurstThrottle<int> throttle(1000ms, 256, BurstOverflowPolicy::flushOnFull);
        QList<QList<int>> batches;
        throttle.subscribe(this, [&](const QList<int>& batch) { batches << batch; });
        for (int i = 0; i < 600; ++i)
            throttle.submit(i);
        drainQueuedWork();
        QCOMPARE(batches.size(), 2);
        QCOMPARE(batches[0], range(0, 256));
        QCOMPARE(batches[1], range(256, 512));
        QCOMPARE(throttle.overflowFlushesSinceLastFlush(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(batches.size(), 3, 20000);
        QCOMPARE(batches[2], range(512, 600));
        QCOMPARE(throttle.overflowFlushesSinceLastFlush(), 0);
        QTest::qWait(1200);
        QCOMPARE(batches.size(), 3);
    }

    void dropOldestKeepsTheNewest()
    {
        BurstThrottle<int> throttle(200ms, 256, BurstOverflowPolicy::dropOldest);
        QList<QList<int>> batches;
        throttle.subscribe(this, [&](const QList<int>& batch) { batches << batch; });
        for (int i = 0; i < 300; ++i)
            throttle.submit(i);
        drainQueuedWork();
        QVERIFY(batches.isEmpty());
        QCOMPARE(throttle.droppedSinceLastFlush(), 44);
        QTRY_COMPARE(batches.size(), 1);
        QCOMPARE(batches[0], range(44, 300));
        QCOMPARE(throttle.droppedSinceLastFlush(), 0);
    }

    void resetDeliversNothing()
    {
        BurstThrottle<int> throttle(100ms, 256, BurstOverflowPolicy::flushOnFull);
        QList<QList<int>> batches;
        throttle.subscribe(this, [&](const QList<int>& batch) { batches << batch; });
        throttle.submit(1);
        throttle.submit(2);
        drainQueuedWork();
        throttle.reset();
        QTest::qWait(150);
        QVERIFY(batches.isEmpty());
        throttle.submit(3);
        QTRY_COMPARE(batches.size(), 1);
        QCOMPARE(batches[0], QList<int>{3});
    }

    void releasedWithItemsPendingDeliversNothing()
    {
        QList<QList<int>> batches;
        {
            BurstThrottle<int> throttle(50ms, 256, BurstOverflowPolicy::flushOnFull);
            throttle.subscribe(this, [&](const QList<int>& batch) { batches << batch; });
            throttle.submit(1);
            drainQueuedWork();
            throttle.submit(2); // still queued when the throttle goes
        }
        QTest::qWait(120);
        QVERIFY(batches.isEmpty());
    }

    void subscriberContextEndsDelivery()
    {
        BurstThrottle<int> throttle(30ms, 256, BurstOverflowPolicy::flushOnFull);
        int delivered = 0;
        auto* context = new QObject;
        throttle.subscribe(context, [&](const QList<int>&) { ++delivered; });
        throttle.submit(1);
        QTRY_COMPARE(delivered, 1);
        delete context;
        throttle.submit(2);
        QTest::qWait(100);
        QCOMPARE(delivered, 1);
    }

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
        QTRY_COMPARE(received.size(), 400);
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

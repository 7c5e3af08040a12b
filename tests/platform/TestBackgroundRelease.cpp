#include "platform/BackgroundRelease.h"

#include "support/TestRegistry.h"

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <memory>

namespace {

// Records the thread its last copy is destroyed on.
struct ReleaseWitness
{
    struct Record
    {
        QMutex mutex;
        QThread* thread = nullptr;
        int destroyed = 0;
    };
    std::shared_ptr<Record> record;
    std::shared_ptr<int> lastCopy = std::make_shared<int>(0);

    ~ReleaseWitness()
    {
        if (!record || !lastCopy || lastCopy.use_count() != 1)
            return;
        QMutexLocker locker(&record->mutex);
        record->thread = QThread::currentThread();
        ++record->destroyed;
    }
};

} // namespace

class TestBackgroundRelease : public QObject
{
    Q_OBJECT
private slots:
    void theLastCopyIsFreedOnAWorkerThread()
    {
        auto record = std::make_shared<ReleaseWitness::Record>();
        QList<ReleaseWitness> list(3);
        for (ReleaseWitness& witness : list)
            witness.record = record;
        releaseInBackground(std::move(list));
        QVERIFY(QThreadPool::globalInstance()->waitForDone(5000));
        QMutexLocker locker(&record->mutex);
        QCOMPARE(record->destroyed, 3);
        QVERIFY(record->thread);
        QVERIFY(record->thread != QThread::currentThread());
    }

    void replacingKeepsTheNewValueAndFreesTheOldOneOnAWorker()
    {
        auto record = std::make_shared<ReleaseWitness::Record>();
        QList<ReleaseWitness> slot(2);
        for (ReleaseWitness& witness : slot)
            witness.record = record;
        replaceReleasingInBackground(slot, QList<ReleaseWitness>(1));
        QCOMPARE(slot.size(), 1);
        QVERIFY(!slot.first().record);
        QVERIFY(QThreadPool::globalInstance()->waitForDone(5000));
        QMutexLocker locker(&record->mutex);
        QCOMPARE(record->destroyed, 2);
        QVERIFY(record->thread != QThread::currentThread());
    }
};

KAVO_TEST(TestBackgroundRelease)
#include "TestBackgroundRelease.moc"

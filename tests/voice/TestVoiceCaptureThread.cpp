#include "platform/AudioCapture.h"
#include "support/TestRegistry.h"
#include "voice/VoiceCaptureThread.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMutex>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace {

// What the capture thread handled, in order.
struct CaptureLog
{
    QMutex lock;
    std::vector<float> firstSamples; // each buffer's first sample: its number
    std::vector<quint64> runs;
    std::atomic<QThread*> thread{nullptr};
};

size_t handledCount(CaptureLog& log)
{
    QMutexLocker locker(&log.lock);
    return log.runs.size();
}

} // namespace

// A microphone that delivers numbered 1024-sample buffers at 48 kHz in real time.
class PacedCapture final : public AudioCapture
{
    Q_OBJECT
public:
    std::optional<QString> start() override
    {
        if (failNextStart.exchange(false))
            return QStringLiteral("no device");
        m_running = true;
        m_clock.start();
        m_sent = 0;
        schedule(++m_run);
        return std::nullopt;
    }
    void stop() override
    {
        m_running = false;
        ++m_run;
    }
    bool isRunning() const override { return m_running; }
    double sampleRate() const override { return 48000; }

    static inline std::atomic<bool> failNextStart{false};
    static inline std::atomic<int> alive{0};
    PacedCapture() { ++alive; }
    ~PacedCapture() override { --alive; }

private:
    void schedule(quint64 run)
    {
        const qint64 dueMs = m_sent * 1024 * 1000 / 48000;
        QTimer::singleShot(int(std::max<qint64>(0, dueMs - m_clock.elapsed())), Qt::PreciseTimer, this, [this, run] {
            if (run != m_run || !m_running)
                return;
            deliver(QVector<float>(1024, float(m_sent++)), 48000);
            schedule(run);
        });
    }

    bool m_running = false;
    quint64 m_run = 0;
    qint64 m_sent = 0;
    QElapsedTimer m_clock;
};

// The microphone's own thread: where the capture lives, that a busy GUI thread does not hold it
// up, and a clean stop.
class TestVoiceCaptureThread : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<VoiceCaptureThread> makeCapture(CaptureLog& log)
    {
        return std::make_unique<VoiceCaptureThread>([&log](const QVector<float>& samples, double, quint64 run) {
            QMutexLocker locker(&log.lock);
            log.thread = QThread::currentThread();
            log.firstSamples.push_back(samples.first());
            log.runs.push_back(run);
        });
    }

private slots:
    void init() { AudioCapture::setFactory([] { return std::make_unique<PacedCapture>(); }); }
    void cleanup() { AudioCapture::setFactory({}); }

    void theCaptureLivesOnItsOwnThread()
    {
        CaptureLog log;
        auto capture = makeCapture(log);
        // No thread until the microphone is first wanted.
        QVERIFY(!capture->captureThread()->isRunning());
        QCOMPARE(capture->start(), std::nullopt);
        QVERIFY(capture->captureThread()->isRunning());
        QVERIFY(capture->capture()->thread() == capture->captureThread());
        QVERIFY(capture->capture()->thread() != QThread::currentThread());
        QVERIFY(capture->isRunning());
        QCOMPARE(capture->sampleRate(), 48000.0);
        QTRY_VERIFY_WITH_TIMEOUT(handledCount(log) >= 3, 5000);
        QCOMPARE(log.thread.load(), capture->captureThread());
    }

    void aBusyGUIThreadNeitherDropsNorDelaysCapture()
    {
        CaptureLog log;
        auto capture = makeCapture(log);
        QCOMPARE(capture->start(), std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(handledCount(log) >= 5, 5000);

        // A GUI slot that holds the GUI thread until the capture thread has handled eight more
        // buffers (or a deadline far beyond their 170 ms passes): a capture that needs the GUI
        // thread handles none meanwhile.
        size_t handledWhileBusy = 0;
        bool busyDone = false;
        QTimer::singleShot(0, this, [&] {
            const size_t before = handledCount(log);
            const QDeadlineTimer deadline(20000);
            while (handledCount(log) < before + 8 && !deadline.hasExpired())
                QThread::msleep(5);
            handledWhileBusy = handledCount(log) - before;
            busyDone = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(busyDone, 30000);
        capture->stop();

        QMutexLocker locker(&log.lock);
        // Every buffer handled, in order, none dropped.
        for (size_t i = 0; i < log.firstSamples.size(); ++i)
            QCOMPARE(log.firstSamples[i], float(i));
        // Handled while the GUI thread was held.
        QVERIFY2(handledWhileBusy >= 8, qPrintable(QString::number(handledWhileBusy)));
    }

    void stopAndRestartStartANewRun()
    {
        CaptureLog log;
        auto capture = makeCapture(log);
        QCOMPARE(capture->start(), std::nullopt);
        const quint64 firstRun = capture->run();
        QTRY_VERIFY_WITH_TIMEOUT(handledCount(log) > 0, 5000);
        capture->stop();
        QVERIFY(!capture->isRunning());
        QCOMPARE(capture->sampleRate(), 0.0);
        const size_t handledAtStop = handledCount(log);
        // Nothing more is handled once stop() has returned.
        QTest::qWait(80);
        {
            QMutexLocker locker(&log.lock);
            QCOMPARE(log.runs.size(), handledAtStop);
            QVERIFY(std::all_of(log.runs.begin(), log.runs.end(), [&](quint64 run) { return run == firstRun; }));
        }
        // A failed start reports the device's reason and leaves capture off.
        PacedCapture::failNextStart = true;
        QCOMPARE(capture->start(), std::optional<QString>(QStringLiteral("no device")));
        QVERIFY(!capture->isRunning());
        // The next run's buffers carry its own number.
        QCOMPARE(capture->start(), std::nullopt);
        QVERIFY(capture->run() > firstRun);
        QTRY_VERIFY_WITH_TIMEOUT(handledCount(log) > handledAtStop, 5000);
        QMutexLocker locker(&log.lock);
        QCOMPARE(log.runs.back(), capture->run());
    }

    void droppedWhileCapturingIsClean()
    {
        // Dropped mid-capture: the thread is joined and the capture deleted on it.
        for (int round = 0; round < 10; ++round) {
            CaptureLog log;
            auto capture = makeCapture(log);
            QCOMPARE(capture->start(), std::nullopt);
            QTest::qWait(5 * round);
            capture.reset();
        }
        QCOMPARE(PacedCapture::alive.load(), 0);
    }
};

KAVO_TEST(TestVoiceCaptureThread)
#include "TestVoiceCaptureThread.moc"

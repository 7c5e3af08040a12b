#include "platform/AudioCapture.h"
#include "support/TestRegistry.h"
#include "voice/VoiceCaptureThread.h"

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
    std::vector<qint64> handledAtMs;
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
    std::unique_ptr<VoiceCaptureThread> makeCapture(CaptureLog& log, QElapsedTimer& clock)
    {
        return std::make_unique<VoiceCaptureThread>([&log, &clock](const QVector<float>& samples, double, quint64 run) {
            QMutexLocker locker(&log.lock);
            log.thread = QThread::currentThread();
            log.firstSamples.push_back(samples.first());
            log.handledAtMs.push_back(clock.elapsed());
            log.runs.push_back(run);
        });
    }

private slots:
    void init() { AudioCapture::setFactory([] { return std::make_unique<PacedCapture>(); }); }
    void cleanup() { AudioCapture::setFactory({}); }

    void theCaptureLivesOnItsOwnThread()
    {
        CaptureLog log;
        QElapsedTimer clock;
        clock.start();
        auto capture = makeCapture(log, clock);
        QVERIFY(capture->captureThread()->isRunning());
        QVERIFY(capture->capture()->thread() == capture->captureThread());
        QVERIFY(capture->capture()->thread() != QThread::currentThread());
        QCOMPARE(capture->start(), std::nullopt);
        QVERIFY(capture->isRunning());
        QCOMPARE(capture->sampleRate(), 48000.0);
        QTRY_VERIFY_WITH_TIMEOUT(handledCount(log) >= 3, 5000);
        QCOMPARE(log.thread.load(), capture->captureThread());
    }

    void aBusyGUIThreadNeitherDropsNorDelaysCapture()
    {
        CaptureLog log;
        QElapsedTimer clock;
        clock.start();
        auto capture = makeCapture(log, clock);
        QCOMPARE(capture->start(), std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(handledCount(log) >= 5, 5000);

        // A GUI slot that takes 300 ms.
        qint64 busyFrom = 0;
        qint64 busyUntil = 0;
        QTimer::singleShot(0, this, [&] {
            busyFrom = clock.elapsed();
            QThread::msleep(300);
            busyUntil = clock.elapsed();
        });
        QTRY_VERIFY_WITH_TIMEOUT(busyUntil > 0, 5000);
        QTest::qWait(100);
        capture->stop();

        QMutexLocker locker(&log.lock);
        // Every buffer handled, in order, none dropped.
        for (size_t i = 0; i < log.firstSamples.size(); ++i)
            QCOMPARE(log.firstSamples[i], float(i));
        // Handled while the GUI thread slept, at the device's pace (a buffer lasts 21.3 ms).
        qint64 duringBusy = 0;
        qint64 longestGap = 0;
        for (size_t i = 0; i < log.handledAtMs.size(); ++i) {
            if (log.handledAtMs[i] > busyFrom && log.handledAtMs[i] < busyUntil)
                ++duringBusy;
            if (i > 0 && log.handledAtMs[i] > busyFrom && log.handledAtMs[i - 1] < busyUntil)
                longestGap = std::max(longestGap, log.handledAtMs[i] - log.handledAtMs[i - 1]);
        }
        QVERIFY2(duringBusy >= 8, qPrintable(QString::number(duringBusy)));
        QVERIFY2(longestGap < 150, qPrintable(QString::number(longestGap)));
    }

    void stopAndRestartStartANewRun()
    {
        CaptureLog log;
        QElapsedTimer clock;
        clock.start();
        auto capture = makeCapture(log, clock);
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
            QElapsedTimer clock;
            clock.start();
            auto capture = makeCapture(log, clock);
            QCOMPARE(capture->start(), std::nullopt);
            QTest::qWait(5 * round);
            capture.reset();
        }
        QCOMPARE(PacedCapture::alive.load(), 0);
    }
};

KAVO_TEST(TestVoiceCaptureThread)
#include "TestVoiceCaptureThread.moc"

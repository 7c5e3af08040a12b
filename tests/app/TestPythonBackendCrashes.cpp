#include "TestPythonBackendSupport.h"

#include "app/PythonBackend.h"
#include "support/TestRegistry.h"

#include <QTest>

using Kind = PythonBackend::State::Kind;

// A backend that keeps dying: restarts with growing delays, then gives up until Retry.
class TestPythonBackendCrashes : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        PythonBackend::setTestHostOverride(false);
        BackendTestSupport::installInterpreter();
    }

    void cleanupTestCase()
    {
        qunsetenv("KAVO_TEST_EXIT_AFTER_SECONDS");
        PythonBackend::setTestHostOverride(std::nullopt);
    }

    void threeRestartsThenFailureAndRetryStartsAfresh()
    {
        PythonBackend backend;
        PythonBackend::Timing timing;
        // A unit long enough that a busy machine's late timer for one restart does not outlast
        // the next restart's longer wait.
        timing.restartDelayUnit = std::chrono::milliseconds(400);
        timing.recoveryEventDelay = std::chrono::milliseconds(100);
        backend.setTiming(timing);
        BackendTestSupport::StateRecorder recorder(&backend);

        // Each launch reports ready, then exits with status 1.
        qputenv("KAVO_TEST_EXIT_AFTER_SECONDS", "0.5");
        backend.start();
        QTRY_VERIFY_WITH_TIMEOUT(backend.state().isFailed(), 30000);
        QCOMPARE(backend.state().failureMessage(), QString("Backend crashed 3 times. Try Retry."));
        QCOMPARE(backend.baseURL(), std::nullopt);
        QCOMPARE(recorder.count(Kind::Starting), 4);
        QCOMPARE(recorder.count(Kind::Idle), 3);

        // Restart n waits 2^(n-1) units, and says which attempt it is.
        qint64 previousDelay = 0;
        int from = 0;
        for (int attempt = 1; attempt <= 3; ++attempt) {
            const int idle = recorder.indexOf(Kind::Idle, from);
            const int starting = recorder.indexOf(Kind::Starting, idle);
            const qint64 delay = recorder.times[starting] - recorder.times[idle];
            QVERIFY2(delay >= 400 * (1 << (attempt - 1)) - 20 && delay > previousDelay,
                     qPrintable(QString("attempt %1 after %2 ms").arg(attempt).arg(delay)));
            previousDelay = delay;
            from = starting;
        }
        QCOMPARE(recorder.phaseLog.filter("Restarting").join('|'),
                 QString("Restarting backend (1/3)...|Restarting backend (2/3)...|Restarting backend (3/3)..."));
        QFile log(PythonBackend::logsDirectory() + "/setup.log");
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        QCOMPARE(text.count("] Backend process exited (status 1)\n"), 4);
        QVERIFY(text.contains("] FAILED: backend crashed 3 times. See ~/.kavo/logs/setup.log.\n"));

        // Retry begins a fresh count: a later crash is attempt 1 again, not an instant failure.
        qunsetenv("KAVO_TEST_EXIT_AFTER_SECONDS");
        backend.start();
        QCOMPARE(backend.restartAttempts(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(backend.state().isReady(), 15000);
        const int before = int(recorder.states.size());
        ::kill(pid_t(backend.processId()), SIGKILL);
        QTRY_VERIFY_WITH_TIMEOUT(backend.state().isIdle(), 5000);
        QVERIFY(recorder.indexOf(Kind::Idle, before) >= 0);
        QCOMPARE(backend.setupPhase(), QString("Restarting backend (1/3)..."));
        QTRY_VERIFY_WITH_TIMEOUT(backend.state().isReady(), 15000);
        backend.stop();
    }

    void stopDuringTheRestartDelayCancelsTheRestart()
    {
        PythonBackend backend;
        PythonBackend::Timing timing;
        timing.restartDelayUnit = std::chrono::milliseconds(300);
        backend.setTiming(timing);
        backend.start();
        QTRY_VERIFY_WITH_TIMEOUT(backend.state().isReady(), 15000);
        ::kill(pid_t(backend.processId()), SIGKILL);
        QTRY_VERIFY_WITH_TIMEOUT(backend.state().isIdle(), 5000);
        const quint64 generation = backend.generation();
        backend.stop();
        QCOMPARE(backend.generation(), generation + 1);
        QTest::qWait(600);
        QCOMPARE(backend.state(), PythonBackend::State::idle());
        QCOMPARE(backend.generation(), generation + 1);
    }
};

KAVO_TEST(TestPythonBackendCrashes)
#include "TestPythonBackendCrashes.moc"

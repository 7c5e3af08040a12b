#include "TestPythonBackendSupport.h"

#include "app/PythonBackend.h"
#include "platform/AppClock.h"
#include "support/TestRegistry.h"

#include <QCoreApplication>
#include <QTest>

#include <optional>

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
        // The restart delays run on a clock the test steps; the recovery report never falls due.
        ManualClock clock;
        PythonBackend backend;
        backend.setClock(clock);
        PythonBackend::Timing timing;
        timing.restartDelayUnit = std::chrono::milliseconds(400);
        timing.recoveryEventDelay = std::chrono::hours(1);
        backend.setTiming(timing);
        BackendTestSupport::StateRecorder recorder(&backend);

        // Each launch reports ready, then exits with status 1.
        qputenv("KAVO_TEST_EXIT_AFTER_SECONDS", "0.5");
        backend.start();
        // Restart n waits 2^(n-1) units, and not a moment less, and says which attempt it is.
        for (int attempt = 1; attempt <= 3; ++attempt) {
            QTRY_VERIFY_WITH_TIMEOUT(backend.state().isIdle() && backend.restartAttempts() == attempt, 30000);
            const qint64 delay = qint64(400) << (attempt - 1);
            QCOMPARE(clock.msUntilNext(), std::optional<qint64>(delay));
            const int starts = recorder.count(Kind::Starting);
            clock.advance(delay - 1);
            QCoreApplication::processEvents();
            QVERIFY2(recorder.count(Kind::Starting) == starts, qPrintable(QString("attempt %1 early").arg(attempt)));
            clock.advance(1);
            QTRY_COMPARE_WITH_TIMEOUT(recorder.count(Kind::Starting), starts + 1, 30000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(backend.state().isFailed(), 30000);
        QCOMPARE(backend.state().failureMessage(), QString("Backend crashed 3 times. Try Retry."));
        QCOMPARE(backend.baseURL(), std::nullopt);
        QCOMPARE(recorder.count(Kind::Starting), 4);
        QCOMPARE(recorder.count(Kind::Idle), 3);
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
        QCOMPARE(clock.msUntilNext(), std::optional<qint64>(400));
        clock.advance(400);
        QTRY_VERIFY_WITH_TIMEOUT(backend.state().isReady(), 15000);
        backend.stop();
    }

    void stopDuringTheRestartDelayCancelsTheRestart()
    {
        ManualClock clock;
        PythonBackend backend;
        backend.setClock(clock);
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
        clock.advance(60000);
        QCoreApplication::processEvents();
        QCOMPARE(backend.state(), PythonBackend::State::idle());
        QCOMPARE(backend.generation(), generation + 1);
    }
};

KAVO_TEST(TestPythonBackendCrashes)
#include "TestPythonBackendCrashes.moc"

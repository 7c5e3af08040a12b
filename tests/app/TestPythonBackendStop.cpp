#include "TestPythonBackendSupport.h"

#include "app/PythonBackend.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QProcess>
#include <QTest>

#include <chrono>
#include <functional>
#include <optional>


// Stopping at quit: the child and its files go, within a bounded time whatever it does.
class TestPythonBackendStop : public QObject
{
    Q_OBJECT
private:
    // Starts a backend (with `grace` for SIGTERM when given), applies `misbehave` to its pid,
    // stops it; returns the time stop() took.
    qint64 stopAfter(const std::function<void(qint64)>& misbehave, qint64* pid,
                     std::optional<std::chrono::milliseconds> grace = std::nullopt)
    {
        PythonBackend backend;
        if (grace) {
            PythonBackend::Timing timing = backend.timing();
            timing.terminateGrace = *grace;
            timing.stopBudget = *grace + std::chrono::milliseconds(500);
            backend.setTiming(timing);
        }
        backend.start();
        if (!QTest::qWaitFor([&] { return backend.state().isReady(); }, 15000))
            return -1;
        *pid = backend.processId();
        misbehave(*pid);
        QElapsedTimer clock;
        clock.start();
        backend.stop();
        const qint64 elapsed = clock.elapsed();
        if (!backend.state().isIdle() || backend.processId() != 0)
            return -1;
        return elapsed;
    }

private slots:
    void initTestCase()
    {
        PythonBackend::setTestHostOverride(false);
        BackendTestSupport::installInterpreter();
    }

    void cleanupTestCase()
    {
        qunsetenv("KAVO_TEST_IGNORE_SIGTERM");
        PythonBackend::setTestHostOverride(std::nullopt);
    }

    void stopEndsTheChildAndRemovesItsFiles()
    {
        qint64 pid = 0;
        // With a minute's grace, a backend that ends on SIGTERM is not waited for to its end.
        const qint64 elapsed = stopAfter([](qint64) {}, &pid, std::chrono::minutes(1));
        QVERIFY(elapsed >= 0);
        qInfo("stop() of a well-behaved backend: %lld ms", elapsed);
        QVERIFY2(elapsed < 30000, "stop() waited out the grace time");
        QVERIFY(BackendTestSupport::processGone(pid));
        QVERIFY(!QFile::exists(PythonBackend::pidFilePath()));
        QVERIFY(!QFile::exists(PythonBackend::runnerBridgeEnvPath()));
    }

    void stopIsBoundedWhenTheBackendIgnoresSigterm()
    {
        qputenv("KAVO_TEST_IGNORE_SIGTERM", "1");
        qint64 pid = 0;
        const qint64 elapsed = stopAfter([](qint64) {}, &pid);
        qunsetenv("KAVO_TEST_IGNORE_SIGTERM");
        QVERIFY(elapsed >= 0);
        qInfo("stop() of a backend ignoring SIGTERM: %lld ms", elapsed);
        QVERIFY2(elapsed >= 3000, "SIGTERM had its grace time first");
        // Bounded: a stop that waited for the process to give up SIGTERM's ignoring never ends.
        QVERIFY(elapsed < 15000);
        QVERIFY(BackendTestSupport::processGone(pid));
        QVERIFY(!QFile::exists(PythonBackend::pidFilePath()));
    }

    void stopIsBoundedWhenTheBackendHangs()
    {
        // A stopped process answers nothing, not even the shut-down request.
        qint64 pid = 0;
        const qint64 elapsed = stopAfter([](qint64 pid) { ::kill(pid_t(pid), SIGSTOP); }, &pid);
        QVERIFY(elapsed >= 0);
        qInfo("stop() of a hung backend: %lld ms", elapsed);
        // Bounded: a stop that waited for the stopped process to answer never ends.
        QVERIFY(elapsed < 15000);
        QVERIFY(BackendTestSupport::processGone(pid));
    }

    void stopWithoutAChildEndsTheBackendNamedByThePidFile()
    {
        StandinBackend leftover;
        QVERIFY(leftover.start());
        PythonBackend::writePIDFile(qint32(leftover.pid()), StandinBackend::backendDirectory());
        PythonBackend backend;
        backend.stop();
        QVERIFY(BackendTestSupport::processGone(leftover.pid()));
        QVERIFY(!QFile::exists(PythonBackend::pidFilePath()));
    }

    void stopLeavesAPidFileProcessThatIsNoBackend()
    {
        QProcess other;
        other.start("sleep", {"30"});
        QVERIFY(other.waitForStarted());
        PythonBackend::writePIDFile(qint32(other.processId()), "/x");
        PythonBackend backend;
        backend.stop();
        QVERIFY(ProcessInfo::exists(other.processId()));
        QVERIFY(!QFile::exists(PythonBackend::pidFilePath()));
        other.kill();
        other.waitForFinished();
    }
};

KAVO_TEST(TestPythonBackendStop)
#include "TestPythonBackendStop.moc"

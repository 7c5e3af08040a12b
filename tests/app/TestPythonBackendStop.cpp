#include "TestPythonBackendSupport.h"

#include "app/PythonBackend.h"
#include "platform/AppClock.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QList>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <csignal>
#include <functional>
#include <optional>
#include <utility>


// Stopping at quit: the child and its files go, within a bounded time whatever it does. The
// stop's budget runs on a clock the test steps: each look at a child still running moves it on
// by one slice, so the grace and the budget are checked in that clock's time, not the machine's.
class TestPythonBackendStop : public QObject
{
    Q_OBJECT
private:
    struct StopRecord
    {
        bool stopped = false;
        qint64 pid = 0;
        // Each termination step with the clock's time since stop() began.
        QList<std::pair<TerminationStep, qint64>> steps;

        std::optional<qint64> at(TerminationStep step) const
        {
            for (const auto& [each, time] : steps)
                if (each == step)
                    return time;
            return std::nullopt;
        }
    };

    // Starts a backend, applies `misbehave` to its pid and stops it; while the child is waited
    // for, the clock moves `slice` ms at each look (never when `slice` is 0).
    StopRecord stopAfter(const std::function<void(qint64)>& misbehave, qint64 slice)
    {
        StopRecord record;
        ManualClock clock;
        PythonBackend backend;
        backend.setClock(clock);
        backend.start();
        if (!QTest::qWaitFor([&] { return backend.state().isReady(); }, 15000))
            return record;
        record.pid = backend.processId();
        misbehave(record.pid);
        const qint64 began = clock.nowMs();
        backend.setTerminationObserver([&](TerminationStep step) {
            record.steps.append({step, clock.nowMs() - began});
            if (step == TerminationStep::StillRunning && slice > 0)
                clock.advance(slice);
        });
        backend.stop();
        record.stopped = backend.state().isIdle() && backend.processId() == 0;
        return record;
    }

    // A stop that gives SIGTERM its grace on the clock, then kills within the budget.
    static void verifyKilledAfterGrace(const StopRecord& record)
    {
        const PythonBackend::Timing timing;
        const auto terminated = record.at(TerminationStep::TerminateSent);
        const auto killed = record.at(TerminationStep::KillSent);
        QVERIFY2(terminated && killed, "SIGTERM, then SIGKILL");
        QVERIFY2(*killed - *terminated >= timing.terminateGrace.count(), "SIGTERM had its grace time first");
        QVERIFY2(*killed <= timing.stopBudget.count(), "the kill came within the stop's budget");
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
        // The clock stands still, so the grace never runs out: the child ends on SIGTERM (or on
        // the shut-down request) and is never killed.
        const StopRecord record = stopAfter([](qint64) {}, 0);
        QVERIFY(record.stopped);
        QVERIFY2(!record.at(TerminationStep::KillSent), "a well-behaved backend was killed");
        QVERIFY(BackendTestSupport::processGone(record.pid));
        QVERIFY(!QFile::exists(PythonBackend::pidFilePath()));
        QVERIFY(!QFile::exists(PythonBackend::runnerBridgeEnvPath()));
    }

    void stopIsBoundedWhenTheBackendIgnoresSigterm()
    {
        qputenv("KAVO_TEST_IGNORE_SIGTERM", "1");
        const StopRecord record = stopAfter([](qint64) {}, 250);
        qunsetenv("KAVO_TEST_IGNORE_SIGTERM");
        QVERIFY(record.stopped);
        verifyKilledAfterGrace(record);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(BackendTestSupport::processGone(record.pid));
        QVERIFY(!QFile::exists(PythonBackend::pidFilePath()));
    }

    void stopIsBoundedWhenTheBackendHangs()
    {
        // A stopped process answers nothing, not even the shut-down request.
        const StopRecord record = stopAfter([](qint64 pid) { ::kill(pid_t(pid), SIGSTOP); }, 250);
        QVERIFY(record.stopped);
        verifyKilledAfterGrace(record);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(BackendTestSupport::processGone(record.pid));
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

    // What the backend started (as a command the agent runs) ends with it: when the app stops
    // it, also a child that ignores SIGTERM, and when the backend is killed from outside.
    void whatTheBackendStartedEndsWithIt_data()
    {
        QTest::addColumn<QByteArray>("child");
        QTest::addColumn<bool>("killedFromOutside");
        QTest::newRow("stopped") << QByteArray("plain") << false;
        QTest::newRow("stopped, child ignores SIGTERM") << QByteArray("stubborn") << false;
        QTest::newRow("killed") << QByteArray("plain") << true;
        QTest::newRow("killed, child ignores SIGTERM") << QByteArray("stubborn") << true;
    }
    void whatTheBackendStartedEndsWithIt()
    {
        QFETCH(QByteArray, child);
        QFETCH(bool, killedFromOutside);
        qputenv("KAVO_TEST_CHILD", child);
        const auto unset = qScopeGuard([] { qunsetenv("KAVO_TEST_CHILD"); });
        PythonBackend backend;
        backend.start();
        QVERIFY(QTest::qWaitFor([&] { return backend.state().isReady(); }, 30000));
        const qint64 pid = backend.processId();
        QList<qint32> children = PythonBackend::descendantPIDs(qint32(pid));
        children.removeAll(qint32(pid));
        QVERIFY2(!children.isEmpty(), "the backend started its child");
        if (killedFromOutside) {
            ::kill(pid_t(pid), SIGKILL);
            QTRY_VERIFY_WITH_TIMEOUT(BackendTestSupport::processGone(pid), 30000);
        }
        backend.stop();
        for (qint32 each : children)
            QTRY_VERIFY_WITH_TIMEOUT(BackendTestSupport::processGone(each), 30000);
    }
};

KAVO_TEST(TestPythonBackendStop)
#include "TestPythonBackendStop.moc"

#include "app/PythonBackend.h"
#include "app/TestPythonBackendSupport.h"
#include "bridge/CalendarService.h"
#include "platform/AppClock.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using Kind = PythonBackend::State::Kind;

namespace {

QList<QJsonObject> systemEvents(const PythonBackend& backend)
{
    QList<QJsonObject> events;
    const QUrl url = BackendTestSupport::endpoint(backend, "system_event");
    for (const QJsonValue& value : BackendTestSupport::request("GET", url, backend.authToken()).body.value("events").toArray())
        events << value.toObject();
    return events;
}

} // namespace

// The supervisor against the real stand-in backend.
class TestPythonBackend : public QObject
{
    Q_OBJECT
private:
    QString m_python;

private slots:
    void initTestCase()
    {
        PythonBackend::setTestHostOverride(false);
        m_python = BackendTestSupport::installInterpreter();
        CalendarService::shared(); // registers with the supervisor, as the main window's hand-over does
    }

    void cleanupTestCase()
    {
        PythonBackend::setTestHostOverride(std::nullopt);
    }

    void becomesReadyWithAFreshToken()
    {
        PythonBackend backend;
        QCOMPARE(PythonBackend::current(), &backend);
        QElapsedTimer clock;
        clock.start();
        backend.start();
        QCOMPARE(backend.state(), PythonBackend::State::starting());
        QCOMPARE(backend.setupPhase(), QString("Looking for Python..."));
        QTRY_VERIFY_WITH_TIMEOUT(backend.state().isReady(), 15000);
        qInfo("start() to ready: %lld ms", clock.elapsed());

        QVERIFY(backend.baseURL());
        QVERIFY(backend.baseURL()->toString().contains(QRegularExpression(R"(^http://127\.0\.0\.1:\d+$)")));
        QVERIFY(QRegularExpression("^[0-9a-f]{64}$").match(backend.authToken()).hasMatch());
        // The bridge takes a token of its own: the backend's does not open it.
        const QString bridgeToken = CalendarService::shared().bridgeAuthState().token();
        QVERIFY(QRegularExpression("^[0-9a-f]{64}$").match(bridgeToken).hasMatch());
        QVERIFY(bridgeToken != backend.authToken());
        QVERIFY(!CalendarService::shared().bridgeAuthState().accepts(backend.authToken()));
        QCOMPARE(backend.setupPhase(), QString());
        QTRY_VERIFY(backend.backendInfo().has_value());
        QCOMPARE(backend.backendInfo()->path, StandinBackend::backendDirectory());
        QVERIFY(!backend.backendInfo()->py_executable.isEmpty());

        const QUrl healthURL = BackendTestSupport::endpoint(backend, "health");
        const BackendTestSupport::HttpResult health = BackendTestSupport::request("GET", healthURL, backend.authToken());
        QCOMPARE(health.status, 200);
        QCOMPARE(health.body.value("version").toString(), QString(KAVO_VERSION ".0"));
        QCOMPARE(health.body.value("pid").toInteger(), backend.processId());
        QCOMPARE(BackendTestSupport::request("GET", healthURL).status, 403);
        // The backend reaches the bridge with the token it was given for it.
        const BackendTestSupport::HttpResult doctor =
            BackendTestSupport::request("GET", BackendTestSupport::endpoint(backend, "diagnostics/doctor"), backend.authToken());
        QCOMPARE(doctor.status, 200);
        const QJsonArray checks = doctor.body.value("checks").toArray();
        const auto bridgeCheck = std::find_if(checks.begin(), checks.end(),
                                              [](const QJsonValue& c) { return c["name"].toString() == "bridge"; });
        QVERIFY(bridgeCheck != checks.end());
        QVERIFY2(bridgeCheck->toObject().value("ok").toBool(), QJsonDocument(bridgeCheck->toObject()).toJson().constData());
        QCOMPARE(BackendTestSupport::request("GET", healthURL, QString(64, 'a')).status, 403);

        // The pid file names the child, privately; the listening bridge's address and the token
        // go to the runner's bridge file, readable by the user alone.
        QCOMPARE(PythonBackend::readPIDFile(), std::optional<qint32>(qint32(backend.processId())));
        QCOMPARE(fileMode(PythonBackend::pidFilePath()), 0600);
        QCOMPARE(fileMode(QDir::homePath() + "/.kavo"), 0700);
        QVERIFY(CalendarService::shared().baseURL());
        QTRY_VERIFY(QFile::exists(PythonBackend::runnerBridgeEnvPath()));
        QCOMPARE(fileMode(PythonBackend::runnerBridgeEnvPath()), 0600);
        QFile bridgeEnv(PythonBackend::runnerBridgeEnvPath());
        QVERIFY(bridgeEnv.open(QIODevice::ReadOnly));
        const QJsonObject bridgeEnvValues = jsonObject(bridgeEnv.readAll());
        QCOMPARE(bridgeEnvValues.value("KAVO_CALENDAR_URL").toString(), *CalendarService::shared().baseURL());
        QCOMPARE(bridgeEnvValues.value("KAVO_AUTH_TOKEN").toString(), bridgeToken);
        // The child leads its own process group.
        QCOMPARE(::getpgid(pid_t(backend.processId())), pid_t(backend.processId()));

        const qint64 pid = backend.processId();
        backend.stop();
        QCOMPARE(backend.state(), PythonBackend::State::idle());
        QCOMPARE(backend.baseURL(), std::nullopt);
        QCOMPARE(backend.authToken(), QString());
        QCOMPARE(CalendarService::shared().bridgeAuthState().token(), QString());
        QVERIFY(!QFile::exists(PythonBackend::runnerBridgeEnvPath()));
        QVERIFY(BackendTestSupport::processGone(pid));
        QVERIFY(!QFile::exists(PythonBackend::pidFilePath()));
    }

    void setupLogRecordsTheStart()
    {
        QFile::remove(PythonBackend::logsDirectory() + "/setup.log");
        PythonBackend backend;
        backend.start();
        QTRY_VERIFY_WITH_TIMEOUT(backend.state().isReady(), 15000);
        const quint64 generation = backend.generation();
        backend.stop();

        QStringList texts;
        for (const QString& line : BackendTestSupport::setupLog().split('\n', Qt::SkipEmptyParts)) {
            QVERIFY2(line.contains(QRegularExpression(R"(^\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ\] )")), qPrintable(line));
            texts << line.section("] ", 1);
        }
        QCOMPARE(texts, (QStringList{
                            QString("=== backend start (generation %1) ===").arg(generation),
                            "Looking for an existing Python interpreter",
                            "Found Python: " + m_python,
                            "Launching backend with Python: " + m_python,
                        }));
    }

    void startWhileStartingChangesNothingAndStartWhileReadyRestarts()
    {
        PythonBackend backend;
        backend.start();
        const quint64 generation = backend.generation();
        backend.start();
        QCOMPARE(backend.generation(), generation);
        QTRY_VERIFY_WITH_TIMEOUT(backend.state().isReady(), 15000);
        const qint64 firstPid = backend.processId();
        const QString firstToken = backend.authToken();

        backend.start();
        QVERIFY(BackendTestSupport::processGone(firstPid));
        QVERIFY(backend.generation() > generation + 1);
        QTRY_VERIFY_WITH_TIMEOUT(backend.state().isReady(), 15000);
        QVERIFY(backend.authToken() != firstToken);
        const QUrl health = BackendTestSupport::endpoint(backend, "health");
        QCOMPARE(BackendTestSupport::request("GET", health, backend.authToken()).status, 200);
        backend.stop();
    }

    void crashRestartsAfterOneSecondAndReportsRecovery()
    {
        ManualClock clock;
        PythonBackend backend;
        backend.setClock(clock);
        backend.start();
        QTRY_VERIFY_WITH_TIMEOUT(backend.state().isReady(), 15000);
        const qint64 firstPid = backend.processId();
        QVERIFY(systemEvents(backend).isEmpty());

        ::kill(pid_t(firstPid), SIGKILL);
        QTRY_VERIFY_WITH_TIMEOUT(backend.state().isIdle(), 5000);
        QCOMPARE(backend.setupPhase(), QString("Restarting backend (1/3)..."));
        QCOMPARE(backend.baseURL(), std::nullopt);
        QCOMPARE(backend.restartAttempts(), 1);

        // The restart waits one second on the clock, and only then starts the backend again.
        QTRY_COMPARE_WITH_TIMEOUT(clock.msUntilNext(), std::optional<qint64>(1000), 5000);
        clock.advance(999);
        QCOMPARE(clock.msUntilNext(), std::optional<qint64>(1));
        QVERIFY(backend.state().isIdle());
        clock.advance(1);
        QTRY_VERIFY_WITH_TIMEOUT(backend.state().isReady(), 15000);
        QVERIFY(backend.processId() != firstPid);
        QVERIFY(BackendTestSupport::setupLog().contains(QRegularExpression(R"(\] Backend process exited \(status 9\)\n)")));

        // Three seconds after the ready line, the backend hears that it came back.
        QTRY_COMPARE_WITH_TIMEOUT(clock.msUntilNext(), std::optional<qint64>(3000), 5000);
        clock.advance(2999);
        QVERIFY(systemEvents(backend).isEmpty());
        clock.advance(1);
        QTRY_VERIFY_WITH_TIMEOUT(!systemEvents(backend).isEmpty(), 15000);
        const QList<QJsonObject> events = systemEvents(backend);
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].value("text").toString(), QString("Backend recovered after crash (attempt 1)"));
        QCOMPARE(events[0].value("source").toString(), QString("backend"));
        backend.stop();
    }

    void instanceLockHolderIsEndedAndTheStartRetried()
    {
        StandinBackend holder;
        QVERIFY(holder.start());
        const qint64 holderPid = holder.pid();

        PythonBackend backend;
        PythonBackend::Timing timing;
        timing.restartDelayUnit = std::chrono::milliseconds(100);
        backend.setTiming(timing);
        backend.start();
        QTRY_VERIFY_WITH_TIMEOUT(backend.state().isReady(), 15000);
        QVERIFY(BackendTestSupport::processGone(holderPid));
        QVERIFY(!backend.lockCollisionRetried());
        QCOMPARE(backend.restartAttempts(), 1);
        QVERIFY(BackendTestSupport::setupLog().contains(QRegularExpression(R"(\] Backend process exited \(status 3\)\n)")));
        const QUrl health = BackendTestSupport::endpoint(backend, "health");
        QCOMPARE(BackendTestSupport::request("GET", health, backend.authToken()).status, 200);
        backend.stop();
    }

    void unverifiableLockHolderIsLeftAloneAndTheStartFails()
    {
        // Holds the backend's lock, but is no backend: its command line only mentions one.
        QDir().mkpath(QDir::homePath() + "/.kavo");
        QProcess holder;
        holder.start("python3", {"-c",
                                 "import fcntl, os, sys, time\n"
                                 "fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT, 0o600)\n"
                                 "fcntl.flock(fd, fcntl.LOCK_EX)\n"
                                 "os.ftruncate(fd, 0); os.write(fd, b'%d\\n' % os.getpid())\n"
                                 "print('locked', flush=True)\n"
                                 "time.sleep(60)\n",
                                 QDir::homePath() + "/.kavo/standin_backend.lock", "-m", "kavo_backend"});
        QVERIFY(holder.waitForReadyRead(5000));

        PythonBackend backend;
        PythonBackend::Timing timing;
        timing.restartDelayUnit = std::chrono::milliseconds(100);
        backend.setTiming(timing);
        backend.start();
        QTRY_VERIFY_WITH_TIMEOUT(backend.state().isFailed(), 15000);
        QCOMPARE(backend.state().failureMessage(),
                 QString("Another kavo_backend held the instance lock and didn't release it after kill (pid %1). "
                         "Try Retry, or quit Kavo and run `pkill -9 -f kavo_backend`.")
                     .arg(holder.processId()));
        QVERIFY(ProcessInfo::exists(holder.processId()));
        holder.kill();
        holder.waitForFinished();

        // Retry goes through once the lock is free.
        backend.start();
        QTRY_VERIFY_WITH_TIMEOUT(backend.state().isReady(), 15000);
        backend.stop();
    }

    void charactersSplitBetweenChunksAreKept()
    {
        // An interpreter that writes a "…" in two pieces on each stream before running the backend.
        const QString wrapper = QDir::homePath() + "/.kavo/venv/bin/python3";
        QFile::remove(wrapper);
        QFile file(wrapper);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n"
                   "printf 'before \\342\\200' >&2; sleep 0.2; printf '\\246 after\\n' >&2\n"
                   "printf 'KAVO_BACKEND_INFO:{\"path\":\"x\\342\\200'; sleep 0.2\n"
                   "printf '\\246\",\"bundled\":false,\"mtime\":\"1\",\"git_sha\":\"g\",\"py_version\":\"3\","
                   "\"py_executable\":\"p\"}\\n'\n"
                   "exec '" + QFile::encodeName(QStandardPaths::findExecutable("python3")) + "' \"$@\"\n");
        file.close();
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);

        PythonBackend backend;
        // The real backend's own line follows soon after: note each path as it is reported.
        QStringList reportedPaths;
        connect(&backend, &PythonBackend::backendInfoChanged, &backend,
                [&] { reportedPaths << backend.backendInfo().value_or(BackendInfo{}).path; });
        backend.start();
        QTRY_VERIFY_WITH_TIMEOUT(!reportedPaths.isEmpty(), 10000);
        QCOMPARE(reportedPaths.first(), QString("x…"));
        QTRY_VERIFY_WITH_TIMEOUT(backend.state().isReady(), 15000);
        QVERIFY(backend.lastStderr().startsWith("before … after\n"));
        backend.stop();
        QFile::remove(wrapper);
        BackendTestSupport::installInterpreter();
    }

    void missingScriptFails()
    {
        QTemporaryDir empty;
        qputenv("KAVO_REPO_ROOT", empty.path().toUtf8());
        PythonBackend backend;
        backend.start();
        qunsetenv("KAVO_REPO_ROOT");
        QTRY_VERIFY_WITH_TIMEOUT(backend.state().isFailed(), 5000);
        QCOMPARE(backend.state().failureMessage(), QString("Backend script not found. Check KAVO_REPO_ROOT."));
        QVERIFY(BackendTestSupport::setupLog().contains("] FAILED: backend script not found at " + empty.path()
                                                        + "/kavo_backend.py\n"));
    }

    void noInterpreterAfterBootstrapFails()
    {
        // A backend folder without a virtual environment, nothing under ~/.kavo and no system
        // interpreter: the bootstrap runs, downloads nothing (no digest pinned here) and the
        // start fails.
        QTemporaryDir root;
        QFile script(root.path() + "/kavo_backend.py");
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.close();
        QDir(QDir::homePath() + "/.kavo/venv").removeRecursively();
        qputenv("KAVO_REPO_ROOT", root.path().toUtf8());
        PythonBackend backend;
        backend.setSystemPython(root.path() + "/no-python3");
        QSignalSpy phases(&backend, &PythonBackend::setupPhaseChanged);
        BackendTestSupport::StateRecorder recorder(&backend);
        backend.start();
        qunsetenv("KAVO_REPO_ROOT");
        QTRY_VERIFY_WITH_TIMEOUT(backend.state().isFailed(), 30000);
        QCOMPARE(backend.state().failureMessage(),
                 QString("Could not set up Python. First run may need internet to download it. Try Retry."));
        QVERIFY(BackendTestSupport::setupLog().contains("] No existing Python found; running first-run bootstrap\n"));
        QVERIFY(BackendTestSupport::setupLog().contains(
            "] FAILED: Python bootstrap did not produce a usable interpreter. See ~/.kavo/logs/setup.log.\n"));
        QVERIFY(phases.size() >= 2);
        QCOMPARE(backend.setupPhase(), QString());
        BackendTestSupport::installInterpreter();
    }

    void testHostRefusesToStart()
    {
        PythonBackend::setTestHostOverride(true);
        PythonBackend backend;
        backend.start();
        QCOMPARE(backend.state(), PythonBackend::State::idle());
        QCOMPARE(backend.generation(), quint64(0));
        backend.stop();
        QCOMPARE(backend.generation(), quint64(0));
        PythonBackend::setTestHostOverride(false);
    }
};

KAVO_TEST(TestPythonBackend)
#include "TestPythonBackend.moc"

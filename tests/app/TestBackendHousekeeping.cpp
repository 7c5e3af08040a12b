#include "app/BackendHousekeeping.h"
#include "app/PythonBackend.h"
#include "platform/AppClock.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <optional>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void writeText(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A child of ours; with `ownGroup` it leads its own process group.
std::unique_ptr<QProcess> spawn(const QString& shellCommand, bool ownGroup)
{
    auto process = std::make_unique<QProcess>();
    if (ownGroup)
        process->setChildProcessModifier([] { ::setpgid(0, 0); });
    process->start("/bin/sh", {"-c", shellCommand});
    process->waitForStarted();
    return process;
}

// Waits until `pid` has `count` descendants besides itself.
QList<qint32> waitForDescendants(qint64 pid, int count)
{
    QList<qint32> found;
    for (int i = 0; i < 100; ++i) {
        found = PythonBackend::descendantPIDs(qint32(pid));
        if (found.size() >= count + 1)
            break;
        QTest::qWait(20);
    }
    return found;
}

bool allGone(const QList<qint32>& pids)
{
    return std::none_of(pids.begin(), pids.end(), [](qint32 pid) { return ProcessInfo::exists(pid); });
}

// The steps of one termination, each with the time of `clock` it happened at; each look at a
// process still running moves the clock `slice` ms on (never when `slice` is 0).
struct TerminationTrace
{
    ManualClock clock;
    QList<std::pair<TerminationStep, qint64>> steps;

    TerminationObserver observer(qint64 slice)
    {
        return [this, slice](TerminationStep step) {
            steps.append({step, clock.nowMs()});
            if (step == TerminationStep::StillRunning && slice > 0)
                clock.advance(slice);
        };
    }
    QList<TerminationStep> order() const
    {
        QList<TerminationStep> result;
        for (const auto& [step, time] : steps)
            if (result.isEmpty() || result.last() != step)
                result.append(step);
        return result;
    }
    std::optional<qint64> at(TerminationStep step) const
    {
        for (const auto& [each, time] : steps)
            if (each == step)
                return time;
        return std::nullopt;
    }
};

const QRegularExpression lineEntry(R"(^\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ\] )");

} // namespace

class TestBackendHousekeeping : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        QDir(QDir::homePath() + "/.kavo").removeRecursively();
    }

    void cleanupTestCase()
    {
        PythonBackend::setTestHostOverride(std::nullopt);
    }

    void pidFileReads_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("expected"); // 0: no pid

        QTest::newRow("valid") << QByteArray(R"({"pid":4242,"repo_root":"/x","ts":1.5})") << 4242;
        QTest::newRow("largest") << QByteArray(R"({"pid":2147483647})") << 2147483647;
        QTest::newRow("two") << QByteArray(R"({"pid":2})") << 2;
        QTest::newRow("one") << QByteArray(R"({"pid":1})") << 0;
        QTest::newRow("zero") << QByteArray(R"({"pid":0})") << 0;
        QTest::newRow("negative") << QByteArray(R"({"pid":-5})") << 0;
        QTest::newRow("too large") << QByteArray(R"({"pid":2147483648})") << 0;
        QTest::newRow("fraction") << QByteArray(R"({"pid":12.5})") << 0;
        QTest::newRow("string") << QByteArray(R"({"pid":"123"})") << 0;
        QTest::newRow("no pid") << QByteArray(R"({"repo_root":"/x"})") << 0;
        QTest::newRow("array") << QByteArray(R"([123])") << 0;
        QTest::newRow("not json") << QByteArray("pid=123") << 0;
        QTest::newRow("no file") << QByteArray() << 0;
    }

    void pidFileReads()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, expected);
        QDir().mkpath(QDir::homePath() + "/.kavo");
        if (!content.isEmpty())
            writeText(PythonBackend::pidFilePath(), content);
        const auto pid = PythonBackend::readPIDFile();
        QCOMPARE(pid.value_or(0), expected);

        // A malformed file stays where it is after a sweep.
        PythonBackend::setTestHostOverride(false);
        if (!content.isEmpty() && expected == 0) {
            sweepOrphanBackend();
            QVERIFY(QFile::exists(PythonBackend::pidFilePath()));
        }
        PythonBackend::setTestHostOverride(std::nullopt);
    }

    void filesUnderTheirEarlierNamesAreReadOnceThenGone()
    {
        QDir().mkpath(QDir::homePath() + "/.kavo");
        QVERIFY(PythonBackend::pidFilePath().endsWith("/.kavo/.backend_pid.json"));
        QVERIFY(PythonBackend::runnerBridgeEnvPath().endsWith("/.kavo/.bridge_runner_env.json"));
        writeText(PythonBackend::legacyPidFilePath(), R"({"pid":4242})");
        writeText(PythonBackend::legacyRunnerBridgeEnvPath(), R"({"KAVO_AUTH_TOKEN":"old"})");
        QCOMPARE(PythonBackend::readPIDFile().value_or(0), 4242);

        PythonBackend::writePIDFile(qint32(::getpid()), "/x");
        PythonBackend::writeRunnerBridgeEnv(QString("http://127.0.0.1:9"), "tok");
        QVERIFY(!QFile::exists(PythonBackend::legacyPidFilePath()));
        QVERIFY(!QFile::exists(PythonBackend::legacyRunnerBridgeEnvPath()));
        QCOMPARE(PythonBackend::readPIDFile().value_or(0), qint32(::getpid()));

        writeText(PythonBackend::legacyPidFilePath(), R"({"pid":4242})");
        PythonBackend::removePIDFile();
        QVERIFY(!QFile::exists(PythonBackend::legacyPidFilePath()));
        QVERIFY(!PythonBackend::readPIDFile());
    }

    void filesHoldingTheTokenAreOwnerOnlyFromTheStart()
    {
        const mode_t old = ::umask(0);
        PythonBackend::writePIDFile(qint32(::getpid()), "/repo/backend");
        PythonBackend::writeRunnerBridgeEnv(QString("http://127.0.0.1:9"), "tok");
        ::umask(old);

        QCOMPARE(fileMode(QDir::homePath() + "/.kavo"), 0700);
        QCOMPARE(fileMode(PythonBackend::pidFilePath()), 0600);
        QCOMPARE(fileMode(PythonBackend::runnerBridgeEnvPath()), 0600);
        // No temporary file is left next to them.
        QCOMPARE(QDir(QDir::homePath() + "/.kavo").entryList(QDir::Files | QDir::Hidden).size(), 2);

        const QJsonObject pidFile = QJsonDocument::fromJson(readText(PythonBackend::pidFilePath()).toUtf8()).object();
        QCOMPARE(pidFile.value("pid").toInt(), int(::getpid()));
        QCOMPARE(pidFile.value("repo_root").toString(), QString("/repo/backend"));
        QVERIFY(pidFile.value("ts").toDouble() > 1.7e9);
        QVERIFY(!readText(PythonBackend::pidFilePath()).contains(' '));
        const auto record = PythonBackend::readPIDRecord();
        QVERIFY(record && record->identity);
        QCOMPARE(record->identity, ProcessInfo::identity(::getpid()));

        const QString expectedEnv = "{\"KAVO_AUTH_TOKEN\":\"tok\",\"KAVO_CALENDAR_URL\":\"http://127.0.0.1:9\"}";
        QCOMPARE(readText(PythonBackend::runnerBridgeEnvPath()), expectedEnv);
    }

    void kavoFolderIsMadePrivate()
    {
        const QString kavo = QDir::homePath() + "/.kavo";
        QDir().mkpath(kavo);
        QFile::setPermissions(kavo, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                        | QFileDevice::ReadOther | QFileDevice::ExeOther);
        PythonBackend::writeRunnerBridgeEnv(QString("http://127.0.0.1:9"), "tok");
        QCOMPARE(fileMode(kavo), 0700);
        QVERIFY(QFile::exists(PythonBackend::runnerBridgeEnvPath()));
    }

    void tokenIsNotWrittenWhereTheFolderCannotBePrivate()
    {
        // ~/.kavo is a file here: nothing that holds the token may be written.
        writeText(QDir::homePath() + "/.kavo", "not a folder");
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Could not create ~/.kavo for runner bridge env: "));
        PythonBackend::writeRunnerBridgeEnv(QString("http://127.0.0.1:9"), "tok");
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Failed to write backend PID file: "));
        PythonBackend::writePIDFile(1234, "/x");
        QFile::remove(QDir::homePath() + "/.kavo");
    }

    void runnerBridgeEnvExistsOnlyWithBothValues()
    {
        const QString path = PythonBackend::runnerBridgeEnvPath();
        PythonBackend::writeRunnerBridgeEnv(QString("http://127.0.0.1:9"), "tok");
        QVERIFY(QFile::exists(path));
        PythonBackend::writeRunnerBridgeEnv(QString("http://127.0.0.1:9"), "");
        QVERIFY(!QFile::exists(path));
        PythonBackend::writeRunnerBridgeEnv(QString("http://127.0.0.1:9"), "tok");
        PythonBackend::writeRunnerBridgeEnv(std::nullopt, "tok");
        QVERIFY(!QFile::exists(path));
        PythonBackend::writeRunnerBridgeEnv(QString(""), "tok");
        QVERIFY(!QFile::exists(path));
    }

    void setupLogAppendCreatesFolderAndFile()
    {
        QTemporaryDir other;
        appendToSetupLogFile("exactly this\n", other.path());
        QCOMPARE(readText(other.path() + "/.kavo/logs/setup.log"), QString("exactly this\n"));
        appendToSetupLogFile("and this", other.path());
        QCOMPARE(readText(other.path() + "/.kavo/logs/setup.log"), QString("exactly this\nand this"));
        QCOMPARE(PythonBackend::logsDirectory(other.path()), other.path() + "/.kavo/logs");
        QCOMPARE(PythonBackend::logsDirectory(), QDir::homePath() + "/.kavo/logs");
    }

    void setupLogEntryFormats()
    {
        const QString line = setupLogLineEntry("Found Python: /x");
        QVERIFY2(line.contains(lineEntry), qPrintable(line));
        QVERIFY(line.endsWith("] Found Python: /x\n"));

        const QString detail = setupLogDetailEntry("Backend process exited (status 1)", "\n  first\n\nlast  \n\n");
        const QStringList lines = detail.split('\n');
        QCOMPARE(lines.size(), 5);
        QVERIFY(lines[0].contains(lineEntry));
        QVERIFY(lines[0].endsWith("] Backend process exited (status 1)"));
        QCOMPARE(lines.mid(1), (QStringList{"    first", "    ", "    last", ""}));

        QCOMPARE(setupLogDetailEntry("x", " \n\t "), setupLogLineEntry("x"));
    }

    void setupLogIsCutOnlyAtSectionsOverTheLimit_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("cut");
        QTest::newRow("over the limit") << 1'000'001 << true;
        QTest::newRow("at the limit") << 1'000'000 << false;
    }

    void setupLogIsCutOnlyAtSectionsOverTheLimit()
    {
        QFETCH(int, size);
        QFETCH(bool, cut);
        const QString path = PythonBackend::logsDirectory() + "/setup.log";
        QDir().mkpath(PythonBackend::logsDirectory());
        writeText(path, QByteArray(size, 'x'));
        appendSetupLog("a line never cuts");
        QVERIFY(QFileInfo(path).size() > size);
        writeText(path, QByteArray(size, 'x'));

        PythonBackend::logSection("backend start (generation 7)");
        const QString text = readText(path);
        QCOMPARE(text.startsWith('x'), !cut);
        QVERIFY(text.endsWith("] === backend start (generation 7) ===\n"));
        if (cut)
            QVERIFY(text.contains(QRegularExpression(R"(^\[[^\]]+\] === backend start \(generation 7\) ===\n$)")));
    }

    void filesFollowHome()
    {
        QTemporaryDir other;
        const QByteArray saved = qgetenv("HOME");
        qputenv("HOME", other.path().toUtf8());
        appendSetupLog("elsewhere");
        PythonBackend::writePIDFile(qint32(::getpid()), "/x");
        qputenv("HOME", saved);
        QVERIFY(readText(other.path() + "/.kavo/logs/setup.log").endsWith("] elsewhere\n"));
        QVERIFY(QFile::exists(other.path() + "/.kavo/.backend_pid.json"));
        QVERIFY(!QFile::exists(PythonBackend::pidFilePath()));
    }

    void processQueries()
    {
        auto tree = spawn("sleep 30 & sleep 30 & wait", false);
        const qint64 pid = tree->processId();
        const QList<qint32> descendants = waitForDescendants(pid, 2);
        QCOMPARE(descendants.size(), 3);
        QCOMPARE(descendants.first(), qint32(pid));
        QCOMPARE(PythonBackend::parentPID(descendants[1]), std::optional<qint32>(qint32(pid)));
        QCOMPARE(PythonBackend::parentPID(pid), std::optional<qint32>(qint32(::getpid())));
        QVERIFY(PythonBackend::processTable().value(qint32(pid)).contains(descendants[2]));
        QCOMPARE(PythonBackend::processCommandLine(pid), QString("/bin/sh -c sleep 30 & sleep 30 & wait"));
        QCOMPARE(PythonBackend::processCommandLine(999999999), QString());
        QCOMPARE(PythonBackend::parentPID(999999999), std::nullopt);

        terminateBackendProcess(pid, false, 2.0);
        QTRY_VERIFY(allGone(descendants));
        tree->waitForFinished();
    }

    void groupLeaderIsEndedThroughItsGroup()
    {
        // The shell ignores SIGTERM, its first child does not: the leader is killed once the
        // time is up, and the whole group goes with it.
        auto tree = spawn("sleep 30 & trap '' TERM; while :; do sleep 1; done", true);
        const qint64 pid = tree->processId();
        const QList<qint32> descendants = waitForDescendants(pid, 1);
        QVERIFY(descendants.size() >= 2);
        QCOMPARE(::getpgid(pid_t(pid)), pid_t(pid));
        TerminationTrace trace;
        terminateBackendProcess(pid, false, 0.5, std::nullopt, &trace.clock, trace.observer(100));
        const QList<TerminationStep> order{TerminationStep::TerminateSent, TerminationStep::StillRunning,
                                           TerminationStep::KillSent};
        QVERIFY(trace.order() == order);
        QCOMPARE(trace.at(TerminationStep::KillSent), std::optional<qint64>(500));
        QTRY_VERIFY(allGone(descendants));
        tree->waitForFinished();
    }

    void nonLeaderIsEndedChildFirst()
    {
        auto tree = spawn("sleep 30 & wait", false);
        const qint64 pid = tree->processId();
        const QList<qint32> descendants = waitForDescendants(pid, 1);
        QVERIFY(::getpgid(pid_t(pid)) != pid_t(pid));
        // The clock stands still: the call returns only because every process is gone.
        TerminationTrace trace;
        terminateBackendProcess(pid, false, 60.0, std::nullopt, &trace.clock, trace.observer(0));
        QVERIFY2(!trace.at(TerminationStep::KillSent), "waiting stops once every process is gone");
        QVERIFY(allGone(descendants));
        QVERIFY(ProcessInfo::exists(::getpid()));
        tree->waitForFinished();
    }

    void zeroTimeOutKillsAtOnce()
    {
        auto stubborn = spawn("trap '' TERM; sleep 30", true);
        const qint64 pid = stubborn->processId();
        TerminationTrace trace;
        terminateBackendProcess(pid, false, 0, std::nullopt, &trace.clock, trace.observer(0));
        const QList<TerminationStep> order{TerminationStep::TerminateSent, TerminationStep::KillSent};
        QVERIFY2(trace.order() == order, "nothing waits for the process to take its SIGTERM");
        QTRY_VERIFY(!ProcessInfo::exists(pid));
        stubborn->waitForFinished();
    }

    void lowPidsAreNeverSignalled()
    {
        // Nothing is signalled, so nothing is waited for (the clock stands still).
        TerminationTrace trace;
        for (const qint64 pid : {qint64(0), qint64(1), qint64(-1), qint64(::getpid())})
            terminateBackendProcess(pid, false, 60, std::nullopt, &trace.clock, trace.observer(0));
        QVERIFY(trace.steps.isEmpty());
    }

    void onlyVerifiedBackendsAreEndedFromAPid_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("another program") << "sleep" << QStringList{"30"};
        // A command line merely containing the backend's words is not a backend.
        QTest::newRow("substring") << "python3"
                                   << QStringList{"-c", "import time; time.sleep(30)", "-m", "kavo_backend"};
        QTest::newRow("script name") << "python3" << QStringList{"-c", "import time; time.sleep(30)", "kavo_backend.py"};
    }

    void onlyVerifiedBackendsAreEndedFromAPid()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QProcess other;
        other.start(program, arguments);
        QVERIFY(other.waitForStarted());
        TerminationTrace trace;
        terminateBackendProcess(other.processId(), true, 0, std::nullopt, &trace.clock, trace.observer(0));
        QVERIFY2(trace.steps.isEmpty(), "a process that is no backend of ours was signalled");
        QVERIFY(ProcessInfo::exists(other.processId()));
        other.kill();
        other.waitForFinished();
    }

    void backendCommandLineForm_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("isBackend");
        QTest::newRow("venv") << QStringList{"/home/u/.kavo/venv/bin/python3", "-u", "-m", "kavo_backend"} << true;
        QTest::newRow("versioned") << QStringList{"python3.12", "-u", "-m", "kavo_backend"} << true;
        QTest::newRow("extra argument") << QStringList{"python3", "-u", "-m", "kavo_backend", "x"} << false;
        QTest::newRow("other module") << QStringList{"python3", "-u", "-m", "kavo_backendx"} << false;
        QTest::newRow("not python") << QStringList{"/bin/sh", "-u", "-m", "kavo_backend"} << false;
        QTest::newRow("empty") << QStringList{} << false;
    }

    void backendCommandLineForm()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, isBackend);
        QCOMPARE(ProcessInfo::isBackendCommandLine(arguments), isBackend);
    }

    void sweepRemovesAFileNamingAGoneProcess()
    {
        PythonBackend::setTestHostOverride(false);
        QProcess gone;
        gone.start("sleep", {"0.1"});
        QVERIFY(gone.waitForStarted());
        const qint64 pid = gone.processId();
        QVERIFY(gone.waitForFinished());
        QDir().mkpath(QDir::homePath() + "/.kavo");
        writeText(PythonBackend::pidFilePath(), QByteArray(R"({"pid":)") + QByteArray::number(pid) + "}");
        sweepOrphanBackend();
        QVERIFY(!QFile::exists(PythonBackend::pidFilePath()));
        PythonBackend::setTestHostOverride(std::nullopt);
    }

    void sweepLeavesABackendWithALiveParent()
    {
        PythonBackend::setTestHostOverride(false);
        QProcess child;
        child.start("sleep", {"30"});
        QVERIFY(child.waitForStarted());
        PythonBackend::writePIDFile(qint32(child.processId()), "/x");
        QTest::ignoreMessage(QtInfoMsg, qPrintable(QString("PID-file backend %1 has a live parent; leaving it running")
                                                       .arg(child.processId())));
        sweepOrphanBackend();
        QVERIFY(ProcessInfo::exists(child.processId()));
        QVERIFY(QFile::exists(PythonBackend::pidFilePath()));
        child.kill();
        child.waitForFinished();
        PythonBackend::setTestHostOverride(std::nullopt);
    }

    void sweepEndsAnOrphanedBackend()
    {
        // A real backend whose launcher is gone: started detached, so it is re-parented at once.
        QProcess launcher;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PYTHONPATH", StandinBackend::backendDirectory());
        env.insert("KAVO_AUTH_TOKEN", QString(64, 'a'));
        env.insert("KAVO_PARENT_PID", QString::number(::getpid()));
        launcher.setProcessEnvironment(env);
        launcher.setWorkingDirectory(StandinBackend::backendDirectory());
        launcher.setProgram("python3");
        launcher.setArguments({"-u", "-m", "kavo_backend"});
        launcher.setStandardOutputFile(QProcess::nullDevice());
        launcher.setStandardErrorFile(QProcess::nullDevice());
        qint64 pid = 0;
        QVERIFY(launcher.startDetached(&pid));
        const auto reaper = qScopeGuard([pid] {
            if (ProcessInfo::isBackendCommandLine(ProcessInfo::arguments(pid)))
                ::kill(pid_t(pid), SIGKILL);
        });
        QTRY_VERIFY(ProcessInfo::isBackendCommandLine(ProcessInfo::arguments(pid)));
        QVERIFY(PythonBackend::parentPID(pid) != std::optional<qint32>(qint32(::getpid())));
        PythonBackend::writePIDFile(qint32(pid), StandinBackend::backendDirectory());

        // Under a test host the sweep does nothing.
        sweepOrphanBackend();
        QVERIFY(ProcessInfo::exists(pid));

        PythonBackend::setTestHostOverride(false);
        sweepOrphanBackend();
        PythonBackend::setTestHostOverride(std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(!ProcessInfo::exists(pid), 10000);
        QVERIFY(!QFile::exists(PythonBackend::pidFilePath()));
    }

    void sweepNeverSignalsAReusedPid()
    {
        QProcess launcher;
        launcher.setProgram("sleep");
        launcher.setArguments({"30"});
        qint64 pid = 0;
        QVERIFY(launcher.startDetached(&pid));
        QTRY_VERIFY(ProcessInfo::arguments(pid).value(1) == QLatin1String("30"));
        // The file remembers a backend that once had this pid.
        QDir().mkpath(QDir::homePath() + "/.kavo");
        const QJsonObject record{{"pid", pid},
                                 {"argv", QJsonArray{"/usr/bin/python3", "-u", "-m", "kavo_backend"}},
                                 {"start_time", 1},
                                 {"parent_pid", 999999999}};
        writeText(PythonBackend::pidFilePath(), QJsonDocument(record).toJson());
        PythonBackend::setTestHostOverride(false);
        sweepOrphanBackend();
        PythonBackend::setTestHostOverride(std::nullopt);
        QVERIFY(!QFile::exists(PythonBackend::pidFilePath()));
        QTest::qWait(200);
        QVERIFY(ProcessInfo::exists(pid));
        ::kill(pid_t(pid), SIGKILL);
    }
};

KAVO_TEST(TestBackendHousekeeping)
#include "TestBackendHousekeeping.moc"

#include "app/BackendHousekeeping.h"

#include "app/PythonBackend.h"
#include "platform/AppClock.h"
#include "platform/AtomicPrivateFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <deque>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

KAVO_LOGGING_CATEGORY(lcPythonBackend, "PythonBackend")

namespace {

constexpr qint64 setupLogSizeLimit = 1'000'000;

std::atomic<int> testHostOverride{-1};

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Fields of /proc/<pid>/stat after the command name (which is in parentheses and may hold
// anything): index 0 is the state (field 3), 1 the parent pid, 2 the group, 19 the start time.
QList<QByteArray> statFields(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray stat = file.readAll();
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return {};
    return stat.mid(close + 1).simplified().split(' ');
}

// A 32-bit signed decimal with an optional sign, nothing else.
std::optional<qint32> parseInt32(const QByteArray& text)
{
    if (text.isEmpty())
        return std::nullopt;
    qsizetype i = (text[0] == '+' || text[0] == '-') ? 1 : 0;
    if (i == text.size())
        return std::nullopt;
    for (qsizetype j = i; j < text.size(); ++j)
        if (text[j] < '0' || text[j] > '9')
            return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(value);
}

void sendSignal(qint64 pid, int signal)
{
    ::kill(pid_t(pid), signal);
}

QString homeForLog(const std::optional<QString>& home)
{
    return home && !home->isEmpty() ? *home : kavoHomeDirectory();
}

} // namespace

QString kavoHomeDirectory()
{
    const QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty())
        return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
        return QFile::decodeName(entry->pw_dir);
    return QDir::homePath();
}

bool ensureKavoDirectory(const QString& home, QString* error)
{
    const QString path = home + QStringLiteral("/.kavo");
    const QByteArray native = QFile::encodeName(path);
    QDir().mkpath(home);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        if (error)
            *error = errnoText(errno);
        return false;
    }
    struct stat st {};
    if (::stat(native.constData(), &st) != 0) {
        if (error)
            *error = errnoText(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        if (error)
            *error = QStringLiteral("%1 is not a folder of this user").arg(path);
        return false;
    }
    if ((st.st_mode & 0077) != 0 && ::chmod(native.constData(), 0700) != 0) {
        if (error)
            *error = errnoText(errno);
        return false;
    }
    return true;
}

void appendToSetupLogFile(const QString& text, const std::optional<QString>& home)
{
    const QString folder = PythonBackend::logsDirectory(home);
    ensureKavoDirectory(homeForLog(home));
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
    const QByteArray bytes = text.toUtf8();
    // O_APPEND makes each entry one write at the end, even with several writers at once.
    const int fd = ::open(QFile::encodeName(folder + QStringLiteral("/setup.log")).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    writeAllToDescriptor(fd, bytes);
    ::close(fd);
}

QString setupLogLineEntry(const QString& text)
{
    return QLatin1Char('[') + QDateTime::currentDateTimeUtc().toString(Qt::ISODate) + QStringLiteral("] ") + text
        + QLatin1Char('\n');
}

QString setupLogDetailEntry(const QString& line, const QString& detail)
{
    QString entry = setupLogLineEntry(line);
    const QString trimmed = detail.trimmed();
    if (!trimmed.isEmpty()) {
        QStringList lines = trimmed.split(QLatin1Char('\n'));
        for (QString& each : lines)
            each.prepend(QStringLiteral("    "));
        entry += lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }
    return entry;
}

void appendSetupLog(const QString& line)
{
    appendToSetupLogFile(setupLogLineEntry(line));
}

void appendSetupLogWithTail(const QString& line, const QString& detail)
{
    appendToSetupLogFile(setupLogDetailEntry(line, detail));
}

namespace ProcessInfo {

QStringList arguments(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (pid <= 0 || !file.open(QIODevice::ReadOnly))
        return {};
    QByteArray raw = file.readAll();
    if (raw.endsWith('\0'))
        raw.chop(1);
    if (raw.isEmpty())
        return {};
    QStringList result;
    for (const QByteArray& part : raw.split('\0'))
        result << QFile::decodeName(part);
    return result;
}

std::optional<quint64> startTime(qint64 pid)
{
    const QList<QByteArray> fields = statFields(pid);
    if (fields.size() <= 19)
        return std::nullopt;
    bool ok = false;
    const quint64 ticks = fields[19].toULongLong(&ok);
    return ok ? std::optional<quint64>(ticks) : std::nullopt;
}

std::optional<ProcessIdentity> identity(qint64 pid)
{
    const auto start = startTime(pid);
    const QStringList args = arguments(pid);
    if (!start || args.isEmpty())
        return std::nullopt;
    return ProcessIdentity{args, *start};
}

bool exists(qint64 pid)
{
    if (pid <= 0)
        return false;
    if (::kill(pid_t(pid), 0) != 0 && errno != EPERM)
        return false;
    // An exited child stays a zombie until its parent reaps it; it is gone for our purposes.
    const QList<QByteArray> fields = statFields(pid);
    return fields.isEmpty() || (fields[0] != "Z" && fields[0] != "X");
}

bool isBackendCommandLine(const QStringList& arguments)
{
    return arguments.size() == 4 && QFileInfo(arguments[0]).fileName().startsWith(QLatin1String("python"))
        && arguments[1] == QLatin1String("-u") && arguments[2] == QLatin1String("-m")
        && arguments[3] == QLatin1String("kavo_backend");
}

std::optional<uint> ownerUid(qint64 pid)
{
    struct stat st {};
    if (pid <= 0 || ::stat(QStringLiteral("/proc/%1").arg(pid).toLocal8Bit().constData(), &st) != 0)
        return std::nullopt;
    return uint(st.st_uid);
}

} // namespace ProcessInfo

void terminateBackendProcess(qint64 pid, bool requireBackendCommandLine, double timeoutSeconds,
                             const std::optional<ProcessIdentity>& expected, AppClock* clock,
                             const TerminationObserver& observer)
{
    if (pid < 2 || pid == ::getpid())
        return;
    if (requireBackendCommandLine) {
        // The pid came from a file or another process's output: make sure it still names a
        // backend of ours before anything is signalled.
        if (!ProcessInfo::isBackendCommandLine(ProcessInfo::arguments(pid)))
            return;
        if (expected ? ProcessInfo::identity(pid) != expected : ProcessInfo::ownerUid(pid) != uint(::getuid()))
            return;
    }

    const QList<qint32> descendants = PythonBackend::descendantPIDs(qint32(pid));
    const pid_t group = ::getpgid(pid_t(pid));
    const bool groupMode = group > 0 && group == pid;

    if (groupMode) {
        sendSignal(-pid, SIGTERM);
    } else {
        for (qint32 each : descendants)
            if (each != pid)
                sendSignal(each, SIGTERM);
        sendSignal(pid, SIGTERM);
    }
    const auto report = [&](TerminationStep step) {
        if (observer)
            observer(step);
    };
    report(TerminationStep::TerminateSent);

    AppClock& time = clock ? *clock : AppClock::system();
    const qint64 deadline = time.nowMs() + qint64(std::max(0.0, timeoutSeconds) * 1000.0);
    while (time.nowMs() < deadline) {
        const bool done = groupMode ? !ProcessInfo::exists(pid)
                                    : std::none_of(descendants.begin(), descendants.end(),
                                                   [](qint32 each) { return ProcessInfo::exists(each); });
        if (done)
            return;
        report(TerminationStep::StillRunning);
        QThread::msleep(qBound<qint64>(qint64(1), deadline - time.nowMs(), qint64(100)));
    }

    report(TerminationStep::KillSent);
    if (groupMode)
        sendSignal(-pid, SIGKILL);
    for (qint32 each : descendants)
        if (each != pid && ProcessInfo::exists(each))
            sendSignal(each, SIGKILL);
    if (ProcessInfo::exists(pid))
        sendSignal(pid, SIGKILL);
}

bool processGroupExists(qint64 group)
{
    return group > 1 && (::kill(-pid_t(group), 0) == 0 || errno == EPERM);
}

void signalBackendGroupRemains(qint64 group, int signal)
{
    if (group < 2 || group == ::getpgrp() || !processGroupExists(group))
        return;
    sendSignal(-group, signal);
}

void sweepOrphanBackend()
{
    if (PythonBackend::isXCTestHost())
        return;
    const auto record = PythonBackend::readPIDRecord();
    if (!record)
        return;
    const qint32 pid = record->pid;
    if (!ProcessInfo::exists(pid)) {
        PythonBackend::removePIDFile();
        return;
    }
    const auto parent = PythonBackend::parentPID(pid);
    bool orphaned;
    if (record->parentPid) {
        // Orphans are re-parented to a subreaper as often as to pid 1, so compare with the
        // application that launched the backend rather than looking for pid 1.
        orphaned = !parent || *parent != *record->parentPid || !ProcessInfo::exists(*parent)
            || (record->parentStartTime && ProcessInfo::startTime(*parent) != record->parentStartTime);
    } else {
        orphaned = !parent || *parent < 2 || !ProcessInfo::exists(*parent);
    }
    if (orphaned) {
        terminateBackendProcess(pid, true, 2.0, record->identity);
        PythonBackend::removePIDFile();
        return;
    }
    qCInfo(lcPythonBackend, "PID-file backend %d has a live parent; leaving it running", pid);
}

// --- PythonBackend housekeeping ---------------------------------------------------------------

QString PythonBackend::logsDirectory(const std::optional<QString>& home)
{
    return homeForLog(home) + QStringLiteral("/.kavo/logs");
}

bool PythonBackend::isXCTestHost()
{
    const int forced = testHostOverride.load();
    if (forced >= 0)
        return forced == 1;
    return qEnvironmentVariable("KAVO_TEST_HOST") == QLatin1String("1");
}

void PythonBackend::setTestHostOverride(std::optional<bool> isTestHost)
{
    testHostOverride.store(isTestHost ? int(*isTestHost) : -1);
}

QString PythonBackend::pidFilePath()
{
    return kavoHomeDirectory() + QStringLiteral("/.kavo/.backend_pid.json");
}

QString PythonBackend::legacyPidFilePath()
{
    return kavoHomeDirectory() + QStringLiteral("/.kavo/.swift_backend_pid.json");
}

QString PythonBackend::runnerBridgeEnvPath()
{
    return kavoHomeDirectory() + QStringLiteral("/.kavo/.bridge_runner_env.json");
}

QString PythonBackend::legacyRunnerBridgeEnvPath()
{
    return kavoHomeDirectory() + QStringLiteral("/.kavo/.macos_bridge_runner_env.json");
}

void PythonBackend::writePIDFile(qint32 pid, const QString& repoRoot)
{
    QString error;
    if (!ensureKavoDirectory(kavoHomeDirectory(), &error)) {
        qCCritical(lcPythonBackend, "Failed to write backend PID file: %s", qPrintable(error));
        return;
    }
    QJsonObject object{
        {QStringLiteral("pid"), pid},
        {QStringLiteral("repo_root"), repoRoot},
        {QStringLiteral("ts"), double(QDateTime::currentMSecsSinceEpoch()) / 1000.0},
    };
    // Enough to recognise this very process later, even if its pid is reused.
    if (const auto identity = ProcessInfo::identity(pid)) {
        object.insert(QStringLiteral("argv"), QJsonArray::fromStringList(identity->arguments));
        object.insert(QStringLiteral("start_time"), double(identity->startTime));
    }
    object.insert(QStringLiteral("parent_pid"), double(::getpid()));
    if (const auto parentStart = ProcessInfo::startTime(::getpid()))
        object.insert(QStringLiteral("parent_start_time"), double(*parentStart));
    if (!writeRunFileAtomically(pidFilePath(), QJsonDocument(object).toJson(QJsonDocument::Compact), &error))
        qCCritical(lcPythonBackend, "Failed to write backend PID file: %s", qPrintable(error));
    else
        QFile::remove(legacyPidFilePath());
}

std::optional<BackendPIDRecord> PythonBackend::readPIDRecord()
{
    // A record left under the earlier name still names a backend that may be running.
    QFile file(pidFilePath());
    if (!file.exists())
        file.setFileName(legacyPidFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue pidValue = object.value(QStringLiteral("pid"));
    if (!pidValue.isDouble())
        return std::nullopt;
    const double pid = pidValue.toDouble();
    if (pid != std::floor(pid) || pid < 2 || pid > 2147483647.0)
        return std::nullopt;

    BackendPIDRecord record;
    record.pid = qint32(pid);
    const QJsonValue argv = object.value(QStringLiteral("argv"));
    const QJsonValue start = object.value(QStringLiteral("start_time"));
    if (argv.isArray() && start.isDouble()) {
        QStringList arguments;
        bool allStrings = true;
        for (const QJsonValue& each : argv.toArray()) {
            allStrings = allStrings && each.isString();
            arguments << each.toString();
        }
        if (allStrings && !arguments.isEmpty())
            record.identity = ProcessIdentity{arguments, quint64(start.toDouble())};
    }
    if (const QJsonValue parent = object.value(QStringLiteral("parent_pid")); parent.isDouble())
        record.parentPid = qint64(parent.toDouble());
    if (const QJsonValue parentStart = object.value(QStringLiteral("parent_start_time")); parentStart.isDouble())
        record.parentStartTime = quint64(parentStart.toDouble());
    return record;
}

std::optional<qint32> PythonBackend::readPIDFile()
{
    const auto record = readPIDRecord();
    return record ? std::optional<qint32>(record->pid) : std::nullopt;
}

void PythonBackend::removePIDFile()
{
    QFile::remove(pidFilePath());
    QFile::remove(legacyPidFilePath());
}

void PythonBackend::writeRunnerBridgeEnv(const std::optional<QString>& bridgeURL, const QString& token)
{
    // Nothing reads the earlier name any more, and it holds a token.
    QFile::remove(legacyRunnerBridgeEnvPath());
    QString error;
    if (!ensureKavoDirectory(kavoHomeDirectory(), &error)) {
        qCCritical(lcPythonBackend, "Could not create ~/.kavo for runner bridge env: %s", qPrintable(error));
        return;
    }
    if (bridgeURL && !bridgeURL->isEmpty() && !token.isEmpty()) {
        const QJsonObject object{
            {QStringLiteral("KAVO_CALENDAR_URL"), *bridgeURL},
            {QStringLiteral("KAVO_AUTH_TOKEN"), token},
        };
        if (!writeRunFileAtomically(runnerBridgeEnvPath(), QJsonDocument(object).toJson(QJsonDocument::Compact),
                                    &error))
            qCCritical(lcPythonBackend, "Failed to write runner bridge env: %s", qPrintable(error));
        return;
    }
    QFile::remove(runnerBridgeEnvPath());
}

QString PythonBackend::processCommandLine(qint64 pid)
{
    return ProcessInfo::arguments(pid).join(QLatin1Char(' ')).trimmed();
}

std::optional<qint32> PythonBackend::parentPID(qint64 pid)
{
    const QList<QByteArray> fields = statFields(pid);
    if (fields.size() < 2)
        return std::nullopt;
    return parseInt32(fields[1]);
}

QMap<qint32, QList<qint32>> PythonBackend::processTable()
{
    QList<qint32> pids;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool ok = false;
        const int pid = entry.toInt(&ok);
        if (ok)
            pids << pid;
    }
    std::sort(pids.begin(), pids.end());
    QMap<qint32, QList<qint32>> table;
    for (qint32 pid : pids) {
        const auto parent = parentPID(pid);
        if (!parent || *parent < 0 || pid < 2)
            continue;
        table[*parent].append(pid);
    }
    return table;
}

QList<qint32> PythonBackend::descendantPIDs(qint32 pid)
{
    const QMap<qint32, QList<qint32>> table = processTable();
    std::deque<qint32> queue{pid};
    QSet<qint32> visited;
    QList<qint32> result;
    while (!queue.empty()) {
        const qint32 next = queue.front();
        queue.pop_front();
        if (visited.contains(next))
            continue;
        visited.insert(next);
        result << next;
        for (qint32 child : table.value(next))
            queue.push_back(child);
    }
    return result;
}

void PythonBackend::logSection(const QString& text, const std::optional<QString>& home)
{
    const QString path = logsDirectory(home) + QStringLiteral("/setup.log");
    const QFileInfo info(path);
    if (info.exists() && info.size() > setupLogSizeLimit)
        QFile::remove(path);
    appendToSetupLogFile(setupLogLineEntry(QStringLiteral("=== ") + text + QStringLiteral(" ===")), home);
}

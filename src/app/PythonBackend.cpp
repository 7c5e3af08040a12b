#include "app/PythonBackend.h"

#include "app/KavoDocumentsFolder.h"
#include "app/BackendBridge.h"
#include "app/PythonInterpreter.h"
#include "app/OwnerProof.h"
#include "app/SourceTree.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTcpSocket>
#include <QTimer>
#include <QtConcurrent>

#include <cmath>
#include <csignal>
#include <utility>

#include <sys/prctl.h>
#include <sys/random.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

QPointer<PythonBackend>& currentInstance()
{
    static QPointer<PythonBackend> instance;
    return instance;
}

// Graphics-debugging variables the backend must never inherit.
const char* const graphicsDebugVariables[] = {
    "MTL_DEBUG_LAYER",
    "MTL_DEBUG_LAYER_WARNING_MODE",
    "MTL_DEBUG_LAYER_ERROR_MODE",
    "METAL_DEVICE_WRAPPER_TYPE",
    "METAL_DEBUG_ERROR_MODE",
    "MTL_SHADER_VALIDATION",
    "MTL_SHADER_VALIDATION_GLOBAL_MEMORY",
    "MTL_SHADER_VALIDATION_TEXTURE_USAGE",
    "MTL_SHADER_VALIDATION_FAULT_MODE",
};

// Keeps the newest standard-error text; older text is of no use to the exit report.
constexpr qsizetype stderrKeep = 512 * 1024;

bool isAsciiDigits(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

std::optional<quint16> parsePort(QStringView text)
{
    if (text.startsWith(QLatin1Char('+')))
        text = text.mid(1);
    if (!isAsciiDigits(text))
        return std::nullopt;
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok);
    if (!ok || value > 65535)
        return std::nullopt;
    return quint16(value);
}

// 32 bytes from the kernel's random source as 64 lowercase hex digits; none if it failed.
std::optional<QString> makeLauncherToken()
{
    unsigned char bytes[32];
    size_t filled = 0;
    while (filled < sizeof bytes) {
        const ssize_t got = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        filled += size_t(got);
    }
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes).toHex());
}

std::optional<QString> bootstrapThenFind(const QString& backendRoot, const QString& systemPython)
{
    // The system's own interpreter first: nothing to download, and the distribution updates it.
    if (createSystemPythonVenv(systemPython)) {
        if (std::optional<QString> python = findPythonInterpreter(backendRoot))
            return python;
    }
    bootstrapPython();
    return findPythonInterpreter(backendRoot);
}

QString removeReplacementCharacters(QString text)
{
    // Bytes that are not UTF-8 are dropped rather than shown as U+FFFD.
    text.remove(QChar(QChar::ReplacementCharacter));
    return text;
}

} // namespace

// --- Output lines -------------------------------------------------------------------------------

std::optional<BackendInfo> PythonBackend::handleInfoLine(const QString& line)
{
    static const QString prefix = QStringLiteral("KAVO_BACKEND_INFO:");
    if (!line.startsWith(prefix))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line.mid(prefix.size()).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return BackendInfo::fromJson(document.object());
}

std::optional<qint32> PythonBackend::handleInstanceLockedLine(const QString& line)
{
    static const QString prefix = QStringLiteral("KAVO_INSTANCE_LOCKED:");
    if (!line.startsWith(prefix))
        return std::nullopt;
    QStringView value = QStringView(line).mid(prefix.size()).trimmed();
    bool negative = false;
    if (value.startsWith(QLatin1Char('+')) || value.startsWith(QLatin1Char('-'))) {
        negative = value.startsWith(QLatin1Char('-'));
        value = value.mid(1);
    }
    if (!isAsciiDigits(value))
        return std::nullopt;
    bool ok = false;
    const qulonglong magnitude = value.toULongLong(&ok);
    if (!ok || magnitude > (negative ? 2147483648ULL : 2147483647ULL))
        return std::nullopt;
    return qint32(negative ? -qint64(magnitude) : qint64(magnitude));
}

std::optional<ReadyLine> parseReadyLine(const QString& line, const QString& launcherToken)
{
    static const QString prefix = QStringLiteral("KAVO_READY:");
    static const QString filePart = QStringLiteral(":file:");
    if (!line.startsWith(prefix))
        return std::nullopt;
    const QStringView value = QStringView(line).mid(prefix.size());
    const qsizetype marker = value.indexOf(filePart);
    if (marker < 0) {
        const auto port = parsePort(value);
        if (!port)
            return std::nullopt;
        return ReadyLine{*port, launcherToken};
    }
    const auto port = parsePort(value.left(marker));
    if (!port)
        return std::nullopt;
    const QString path = value.mid(marker + filePart.size()).toString();
    QFile file(path);
    QString token;
    if (!path.isEmpty() && file.open(QIODevice::ReadOnly))
        token = QString::fromUtf8(file.readAll()).trimmed();
    if (token.isEmpty()) {
        qCCritical(lcPythonBackend, "KAVO_READY file token unreadable, using launcher token (path may be wrong)");
        token = launcherToken;
    }
    return ReadyLine{*port, token};
}

QUrl backendRootURL()
{
    const QString installed = installedDataDirectory() + QStringLiteral("/backend");
    if (QFileInfo::exists(installed + QStringLiteral("/kavo_backend.py")))
        return QUrl::fromLocalFile(installed);
    const QString repoRoot = qEnvironmentVariable("KAVO_REPO_ROOT");
    if (!repoRoot.isEmpty()) {
        // Either the backend folder itself or the checkout holding it.
        if (!QFileInfo::exists(repoRoot + QStringLiteral("/kavo_backend.py"))
            && QFileInfo::exists(repoRoot + QStringLiteral("/backend/kavo_backend.py")))
            return QUrl::fromLocalFile(repoRoot + QStringLiteral("/backend"));
        return QUrl::fromLocalFile(repoRoot);
    }
    // The checkout is where the build machine left it: only a program in its build tree goes there.
    if (runsFromBuildTree())
        return QUrl::fromLocalFile(sourceTreePath() + QStringLiteral("/backend"));
    return QUrl::fromLocalFile(installed);
}

// --- Supervisor ---------------------------------------------------------------------------------

PythonBackend::PythonBackend(quint16 port, QObject* parent)
    : QObject(parent)
    , m_port(port)
{
    currentInstance() = this;
}

PythonBackend::~PythonBackend()
{
    m_startTask.cancel();
    m_restartTask.cancel();
    m_recoveryTask.cancel();
    // Never leave a child behind, even when nobody called stop().
    if (QProcess* process = m_process.data()) {
        detachProcess(process);
        if (process->state() != QProcess::NotRunning) {
            const qint64 pid = process->processId();
            ::kill(::getpgid(pid_t(pid)) == pid ? -pid_t(pid) : pid_t(pid), SIGKILL);
            process->waitForFinished(2000);
        }
    }
}

PythonBackend* PythonBackend::current()
{
    return currentInstance().data();
}

qint64 PythonBackend::processId() const
{
    return m_process && m_process->state() != QProcess::NotRunning ? m_process->processId() : 0;
}

void PythonBackend::setState(const State& state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

void PythonBackend::setBaseURL(const std::optional<QUrl>& url)
{
    if (m_baseURL == url)
        return;
    m_baseURL = url;
    emit baseURLChanged();
}

void PythonBackend::setAuthToken(const QString& token)
{
    if (m_authToken == token)
        return;
    m_authToken = token;
    emit authTokenChanged();
}

void PythonBackend::setBackendInfo(const BackendInfo& info)
{
    if (m_backendInfo == info)
        return;
    m_backendInfo = info;
    emit backendInfoChanged();
}

void PythonBackend::setLastStderr(const QString& text)
{
    if (m_lastStderr == text)
        return;
    m_lastStderr = text;
    emit lastStderrChanged();
}

void PythonBackend::setSetupPhase(const QString& text)
{
    if (m_setupPhase == text)
        return;
    m_setupPhase = text;
    emit setupPhaseChanged();
}

void PythonBackend::start()
{
    if (isXCTestHost()) {
        qCInfo(lcPythonBackend, "start() ignored: this process is an XCTest host");
        return;
    }
    if (m_state.isStarting())
        return;
    // A retry after a failure always begins a fresh crash count, whether or not a child is held.
    const bool wasFailed = m_state.isFailed();
    if (m_process)
        stop();
    if (wasFailed)
        m_restartAttempts = 0;

    m_readySince.reset();
    ++m_generation;
    setState(State::starting());

    const QString backendRoot = backendRootURL().toLocalFile();
    const quint64 generation = m_generation;

    sweepOrphanBackend();

    setSetupPhase(QStringLiteral("Looking for Python..."));
    logSection(QStringLiteral("backend start (generation %1)").arg(generation));
    appendSetupLog(QStringLiteral("Looking for an existing Python interpreter"));

    m_findingInterpreter = true;
    m_startTask.start([this, backendRoot, generation, systemPython = m_systemPython](CancelToken token) -> QCoro::Task<> {
        // Futures are made in statements of their own: GCC 12 mishandles temporaries that
        // hold captures inside a co_await expression.
        const QFuture<std::optional<QString>> search = QtConcurrent::run(&findPythonInterpreter, backendRoot);
        std::optional<QString> python = co_await token.future(search);
        if (!python) {
            appendSetupLog(QStringLiteral("No existing Python found; running first-run bootstrap"));
            setSetupPhase(QStringLiteral("Installing Python (first run)..."));
            endInterpreterSearch();
            const QFuture<std::optional<QString>> setup = QtConcurrent::run(&bootstrapThenFind, backendRoot, systemPython);
            python = co_await token.future(setup);
        }
        setSetupPhase(QString());
        launchBackendProcess(python, backendRoot, generation);
        endInterpreterSearch();
    });
}

void PythonBackend::endInterpreterSearch()
{
    if (!m_findingInterpreter)
        return;
    m_findingInterpreter = false;
    emit interpreterSearchEnded();
}

void PythonBackend::launchBackendProcess(const std::optional<QString>& python, const QString& backendRoot,
                                         quint64 generation)
{
    if (generation != m_generation)
        return;
    if (!python) {
        setSetupPhase(QString());
        appendSetupLog(QStringLiteral(
            "FAILED: Python bootstrap did not produce a usable interpreter. See ~/.kavo/logs/setup.log."));
        setState(State::failed(
            QStringLiteral("Could not set up Python. First run may need internet to download it. Try Retry.")));
        return;
    }
    appendSetupLog(QStringLiteral("Launching backend with Python: ") + *python);

    const QString script = backendRoot + QStringLiteral("/kavo_backend.py");
    if (!QFileInfo::exists(script)) {
        qCCritical(lcPythonBackend, "Backend script not found at path: %s", qPrintable(Log::privateValue(script)));
        appendSetupLog(QStringLiteral("FAILED: backend script not found at ") + script);
        setState(State::failed(QStringLiteral("Backend script not found. Check KAVO_REPO_ROOT.")));
        return;
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString pythonPath = environment.value(QStringLiteral("PYTHONPATH"));
    environment.insert(QStringLiteral("PYTHONPATH"),
                       pythonPath.isEmpty() ? backendRoot : backendRoot + QLatin1Char(':') + pythonPath);
    environment.insert(QStringLiteral("KAVO_BACKEND_PORT"), QString::number(m_port));
    // An installed backend's folder belongs to the system: no byte code is written beside it.
    if (!runsFromBuildTree())
        environment.insert(QStringLiteral("PYTHONDONTWRITEBYTECODE"), QStringLiteral("1"));
    environment.insert(QStringLiteral("KAVO_APP_VERSION"), QStringLiteral(KAVO_VERSION ".0"));
    environment.insert(QStringLiteral("KAVO_PARENT_PID"), QString::number(QCoreApplication::applicationPid()));
    // The backend keeps results in the same, possibly localised, documents folder.
    environment.insert(QStringLiteral("KAVO_DOCUMENTS_DIR"), kavoDocumentsParentFolder());

    const std::optional<QString> launcherToken = makeLauncherToken();
    if (!launcherToken) {
        qCCritical(lcPythonBackend, "The system's random source failed; not launching the backend");
        appendSetupLog(QStringLiteral("FAILED: could not create an access token from the system's random source"));
        setState(State::failed(QStringLiteral("Could not create a secure access token. Try Retry.")));
        return;
    }

    // The bridge gets a token of its own, so a leak of either token opens only its own server.
    const std::optional<QString> bridgeToken = makeLauncherToken();
    if (!bridgeToken) {
        qCCritical(lcPythonBackend, "The system's random source failed; not launching the backend");
        appendSetupLog(QStringLiteral("FAILED: could not create an access token from the system's random source"));
        setState(State::failed(QStringLiteral("Could not create a secure access token. Try Retry.")));
        return;
    }
    m_bridgeToken = *bridgeToken;

    BackendBridge* bridge = BackendBridge::registered();
    if (bridge)
        bridge->setBridgeToken(m_bridgeToken);
    const std::optional<QString> bridgeURL = bridge ? bridge->bridgeBaseURL() : std::nullopt;
    environment.insert(QStringLiteral("KAVO_AUTH_TOKEN"), *launcherToken);
    environment.insert(QString::fromLatin1(OwnerProof::kEnvironmentName), QString::fromLatin1(OwnerProof::launchKey()));
    if (bridgeURL) {
        environment.insert(QStringLiteral("KAVO_CALENDAR_URL"), *bridgeURL);
        environment.insert(QStringLiteral("KAVO_CALENDAR_TOKEN"), m_bridgeToken);
    }
    for (const char* name : graphicsDebugVariables)
        environment.remove(QString::fromLatin1(name));
    writeRunnerBridgeEnv(bridgeURL, m_bridgeToken);

    auto* process = new QProcess(this);
    process->setProgram(*python);
    process->setArguments({QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("kavo_backend")});
    process->setWorkingDirectory(backendRoot);
    process->setProcessEnvironment(environment);
    process->setStandardInputFile(QProcess::nullDevice());
    const pid_t appPid = ::getpid();
    process->setChildProcessModifier([appPid] {
        // Runs in the child between fork and exec: async-signal-safe calls only.
        // Its own process group, so ending it reaches everything it spawns.
        ::setpgid(0, 0);
        // Never outlive the application, even when it crashes.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != appPid)
            ::_exit(127);
    });

    m_process = process;
    m_stdoutDecoder = QStringDecoder(QStringDecoder::Utf8);
    m_stderrDecoder = QStringDecoder(QStringDecoder::Utf8);
    m_stdoutBuffer.clear();
    setLastStderr(QString());
    setSetupPhase(QString());

    cancelStartupWatchdog();
    auto* watchdog = new QTimer(this);
    watchdog->setSingleShot(true);
    watchdog->setInterval(m_timing.startupTimeout);
    connect(watchdog, &QTimer::timeout, this, [this, watchdog, generation] {
        watchdog->deleteLater();
        startupTimeout(generation);
    });
    m_startupTimeout = watchdog;
    watchdog->start();

    const QString token = *launcherToken;
    connect(process, &QProcess::readyReadStandardOutput, this, [this, process, token] { readStdout(process, token); });
    connect(process, &QProcess::readyReadStandardError, this, [this, process] { readStderr(process); });
    connect(process, &QProcess::finished, this, [this, process, generation, token] {
        readStdout(process, token);
        handleTermination(process, generation);
    });

    process->start();
    if (process->waitForStarted(10000)) {
        m_processGroup = process->processId();
        writePIDFile(qint32(process->processId()), backendRoot);
        return;
    }
    const QString description = process->errorString();
    detachProcess(process);
    qCCritical(lcPythonBackend, "Failed to launch backend: %s", qPrintable(Log::privateValue(description)));
    appendSetupLog(QStringLiteral("FAILED: could not launch backend process: ") + description);
    setState(State::failed(QStringLiteral("Failed to launch backend. Try Retry.")));
}

void PythonBackend::detachProcess(QProcess* process)
{
    if (process)
        disconnect(process, nullptr, this, nullptr);
}

void PythonBackend::cancelStartupWatchdog()
{
    if (m_startupTimeout) {
        m_startupTimeout->stop();
        m_startupTimeout->deleteLater();
    }
    m_startupTimeout = nullptr;
}

void PythonBackend::readStdout(QProcess* process, const QString& launcherToken)
{
    const QByteArray chunk = process->readAllStandardOutput();
    if (chunk.isEmpty())
        return;
    m_stdoutBuffer += removeReplacementCharacters(m_stdoutDecoder.decode(chunk));
    qsizetype newline;
    while ((newline = m_stdoutBuffer.indexOf(QLatin1Char('\n'))) >= 0) {
        const QString line = m_stdoutBuffer.left(newline).trimmed();
        m_stdoutBuffer.remove(0, newline + 1);
        handleLine(line, launcherToken);
        // A line may have led to a stop or a new launch; the rest belongs to nobody then.
        if (m_process != process)
            return;
    }
}

void PythonBackend::handleLine(const QString& line, const QString& launcherToken)
{
    if (const auto info = handleInfoLine(line)) {
        qCInfo(lcPythonBackend, "backend banner: bundled=%d git=%s py=%s path=%s", int(info->bundled),
               qPrintable(info->git_sha), qPrintable(info->py_version), qPrintable(Log::privateValue(info->path)));
        setBackendInfo(*info);
    } else if (const auto pid = handleInstanceLockedLine(line)) {
        qCCritical(lcPythonBackend, "backend reported instance lock held by pid=%d; killing and retrying once", *pid);
        retryAfterInstanceLock(*pid);
    } else if (const auto ready = parseReadyLine(line, launcherToken)) {
        markReady(ready->port, ready->token);
    }
}

void PythonBackend::markReady(quint16 port, const QString& token)
{
    cancelStartupWatchdog();
    setAuthToken(token);
    BackendBridge* bridge = BackendBridge::registered();
    if (bridge)
        bridge->setBridgeToken(m_bridgeToken);
    writeRunnerBridgeEnv(bridge ? bridge->bridgeBaseURL() : std::nullopt, m_bridgeToken);
    setBaseURL(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
    setState(State::ready());
    m_readySince = QDateTime::currentDateTimeUtc();
    m_lockCollisionRetried = false;
    if (m_restartAttempts > 0)
        postRecoveredEvent(m_restartAttempts);
}

void PythonBackend::readStderr(QProcess* process)
{
    const QByteArray chunk = process->readAllStandardError();
    const QString text = removeReplacementCharacters(m_stderrDecoder.decode(chunk));
    if (text.isEmpty())
        return;
    qCDebug(lcPythonBackend, "stderr: %s", qPrintable(Log::privateValue(text)));
    QString combined = m_lastStderr + text;
    if (combined.size() > stderrKeep)
        combined = combined.right(stderrKeep);
    setLastStderr(combined);
}

void PythonBackend::startupTimeout(quint64 generation)
{
    if (m_state.isStarting() && m_generation == generation) {
        setState(State::failed(
            QStringLiteral("Backend is taking too long. First run can take several minutes. Try Retry.")));
        m_startupTimeout = nullptr;
    }
}

void PythonBackend::retryAfterInstanceLock(qint32 pid)
{
    // Only a verified backend of ours is ended: a pid from another process's output may name anything.
    const qint64 ownChild = m_process ? m_process->processId() : 0;
    if (pid != ownChild)
        terminateBackendProcess(pid, true, 2.0);
    // The watchdog stays armed, so a launch that never gets further still ends in a failure
    // the user can retry.
    if (m_lockCollisionRetried) {
        setState(State::failed(
            QStringLiteral("Another kavo_backend held the instance lock and didn't release it after kill (pid %1). "
                           "Try Retry, or quit Kavo and run `pkill -9 -f kavo_backend`.")
                .arg(pid)));
        return;
    }
    m_lockCollisionRetried = true;
    start();
}

void PythonBackend::handleTermination(QProcess* process, quint64 generation)
{
    const QString rest = removeReplacementCharacters(m_stderrDecoder.decode(process->readAllStandardError()));
    const int status = process->exitCode();
    // What the backend started outlives it in its group: give it the backend's grace, then end it.
    const qint64 group = std::exchange(m_processGroup, 0);
    signalBackendGroupRemains(group, SIGTERM);
    if (processGroupExists(group))
        QTimer::singleShot(m_timing.terminateGrace, this, [group] { signalBackendGroupRemains(group, SIGKILL); });
    handleBackendExit(generation, rest, status);
}

void PythonBackend::handleBackendExit(quint64 generation, const QString& rest, int status)
{
    if (m_generation != generation)
        return;
    cancelStartupWatchdog();
    if (m_state.isIdle() || m_state.isFailed()) {
        setBaseURL(std::nullopt);
        return;
    }
    const QString report = m_lastStderr + rest;
    qCCritical(lcPythonBackend, "Backend exited (%d): %s", status, qPrintable(Log::privateValue(report)));
    appendSetupLogWithTail(QStringLiteral("Backend process exited (status %1)").arg(status), report);

    if (m_readySince && m_readySince->msecsTo(QDateTime::currentDateTimeUtc()) >= m_timing.healthyRun.count())
        m_restartAttempts = 0;

    if (m_restartAttempts < maxRestartAttempts) {
        const int k = m_restartAttempts;
        m_restartAttempts = k + 1;
        const auto delay = k < 0 ? 0ms : m_timing.restartDelayUnit * (1 << std::min(k, 4));
        qCInfo(lcPythonBackend, "Auto-restarting backend in %fs (attempt %d/%d)", double(delay.count()) / 1000.0, k + 1,
               maxRestartAttempts);
        setBaseURL(std::nullopt);
        setState(State::idle());
        setSetupPhase(QStringLiteral("Restarting backend (%1/%2)...").arg(k + 1).arg(maxRestartAttempts));
        m_restartTask.start([this, delay, generation](CancelToken token) -> QCoro::Task<> {
            co_await token.sleep(delay, *m_clock);
            if (m_state.isIdle() && m_generation == generation)
                start();
        });
        return;
    }
    appendSetupLog(QStringLiteral("FAILED: backend crashed %1 times. See ~/.kavo/logs/setup.log.").arg(maxRestartAttempts));
    setState(State::failed(QStringLiteral("Backend crashed %1 times. Try Retry.").arg(maxRestartAttempts)));
    setBaseURL(std::nullopt);
}

void PythonBackend::postRecoveredEvent(int attempt)
{
    m_recoveryTask.start([this, attempt](CancelToken token) -> QCoro::Task<> {
        co_await token.sleep(m_timing.recoveryEventDelay, *m_clock);
        if (!m_baseURL)
            co_return;
        QUrl url = *m_baseURL;
        url.setPath(url.path() + (url.path().endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/"))
                    + QStringLiteral("system_event"));
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        request.setRawHeader("X-Auth-Token", m_authToken.toUtf8());
        const QJsonObject body{
            {QStringLiteral("text"), QStringLiteral("Backend recovered after crash (attempt %1)").arg(attempt)},
            {QStringLiteral("source"), QStringLiteral("backend")},
        };
        ScopedReply reply(m_network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)));
        QTimer::singleShot(m_timing.recoveryEventTimeout, reply.get(), [r = reply.get()] { r->abort(); });
        co_await token.reply(reply.get());
    });
}

void PythonBackend::sendShutdownCleanup(const QUrl& baseURL, const QString& token, std::chrono::milliseconds wait)
{
    // A plain blocking exchange on a socket of its own: quitting must not spin a nested event
    // loop, and the wait is bounded whatever the backend does.
    const QDeadlineTimer deadline(wait);
    QTcpSocket socket;
    socket.connectToHost(baseURL.host(), quint16(baseURL.port()));
    if (!socket.waitForConnected(int(qMax<qint64>(1, deadline.remainingTime()))))
        return;
    QString path = baseURL.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    path += QStringLiteral("app/shutdown-cleanup");
    const QByteArray request = "POST " + path.toUtf8() + " HTTP/1.1\r\nHost: " + baseURL.host().toUtf8() + ':'
        + QByteArray::number(baseURL.port()) + "\r\nX-Auth-Token: " + token.toUtf8()
        + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    socket.write(request);
    QByteArray answer;
    while (!deadline.hasExpired() && socket.state() == QAbstractSocket::ConnectedState) {
        if (socket.bytesToWrite() > 0)
            socket.waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime())));
        else if (!socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        answer += socket.readAll();
        // The whole head and the announced body: the exchange is over.
        const qsizetype headEnd = answer.indexOf("\r\n\r\n");
        if (headEnd >= 0) {
            qsizetype length = 0;
            for (const QByteArray& header : answer.left(headEnd).split('\n'))
                if (header.toLower().startsWith("content-length:"))
                    length = header.mid(15).trimmed().toLongLong();
            if (answer.size() >= headEnd + 4 + length)
                break;
        }
    }
    socket.abort();
}

void PythonBackend::stop()
{
    if (isXCTestHost())
        return;
    // The budget runs on the supervisor's clock, so a test follows the stop's steps on its own.
    AppClock& clock = *m_clock;
    const qint64 budgetEnd = clock.nowMs() + m_timing.stopBudget.count();
    const auto budgetLeft = [&] { return qMax<qint64>(0, budgetEnd - clock.nowMs()); };
    setSetupPhase(QString());
    ++m_generation;
    m_startTask.cancel();
    endInterpreterSearch();
    m_restartTask.cancel();
    m_recoveryTask.cancel();
    cancelStartupWatchdog();

    QPointer<QProcess> process = m_process;
    if (process) {
        disconnect(process, &QProcess::readyReadStandardOutput, this, nullptr);
        disconnect(process, &QProcess::readyReadStandardError, this, nullptr);
    }
    const std::optional<QUrl> baseURL = m_baseURL;
    const QString token = m_authToken;
    const std::optional<BackendPIDRecord> recorded = readPIDRecord();

    m_process = nullptr;
    m_processGroup = 0;
    setState(State::idle());
    setBaseURL(std::nullopt);
    setAuthToken(QString());
    m_bridgeToken.clear();
    if (BackendBridge* bridge = BackendBridge::registered())
        bridge->setBridgeToken(QString());
    writeRunnerBridgeEnv(std::nullopt, QString());
    m_readySince.reset();

    if (baseURL && !token.isEmpty())
        sendShutdownCleanup(*baseURL, token,
                            std::min(m_timing.shutdownRequestWait, std::chrono::milliseconds(budgetLeft())));

    // Leave a little of the budget for the final kill and reaping.
    const auto grace = [&] {
        const qint64 left = qMax<qint64>(0, budgetLeft() - 300);
        return double(qMin<qint64>(left, m_timing.terminateGrace.count())) / 1000.0;
    };
    if (process) {
        detachProcess(process);
        if (process->state() != QProcess::NotRunning) {
            const qint64 group = process->processId();
            terminateBackendProcess(group, false, grace(), std::nullopt, &clock, m_terminationObserver);
            process->waitForFinished(int(qBound<qint64>(qint64(1), budgetLeft(), qint64(300))));
            // The group had its SIGTERM with the backend; whatever of it is left now is not
            // waited for.
            signalBackendGroupRemains(group, SIGKILL);
        }
        process->deleteLater();
    } else if (recorded) {
        terminateBackendProcess(recorded->pid, true, grace(), recorded->identity, &clock, m_terminationObserver);
    }
    removePIDFile();
}

#pragma once

#include "app/BackendHousekeeping.h"
#include "app/BackendInfo.h"
#include "app/BackendState.h"
#include "platform/AppClock.h"
#include "platform/OwnedTask.h"

#include <QDateTime>
#include <QMap>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringDecoder>
#include <QUrl>

#include <chrono>
#include <optional>

class QProcess;
class QTimer;

// The port and token a "KAVO_READY:" line announces.
struct ReadyLine
{
    quint16 port = 0;
    QString token;

    bool operator==(const ReadyLine&) const = default;
};

// Parses a trimmed "KAVO_READY:<port>[:file:<path>]" line. With a file part the token is read
// from that file; when it is unreadable or empty the launcher token is used.
std::optional<ReadyLine> parseReadyLine(const QString& line, const QString& launcherToken);

// The folder holding kavo_backend.py: the installed share/kavo/backend, else KAVO_REPO_ROOT,
// else, for a program in its build tree, the checkout it was built from.
QUrl backendRootURL();

// What the pid file records about the backend the supervisor launched.
struct BackendPIDRecord
{
    qint32 pid = 0;
    std::optional<ProcessIdentity> identity;
    // The application that launched it, so a re-parented backend is recognised as orphaned.
    std::optional<qint64> parentPid;
    std::optional<quint64> parentStartTime;
};

// The one supervisor of the local backend child process.
class PythonBackend : public QObject
{
    Q_OBJECT
public:
    using State = BackendState;

    // Intervals of the supervisor; tests shorten some of them.
    struct Timing
    {
        std::chrono::milliseconds restartDelayUnit{1000}; // restart n waits unit * 2^(n-1)
        std::chrono::milliseconds healthyRun{60000};      // readiness this long resets the crash count
        std::chrono::milliseconds recoveryEventDelay{3000};
        std::chrono::milliseconds recoveryEventTimeout{60000};
        std::chrono::milliseconds startupTimeout{600000};
        std::chrono::milliseconds shutdownRequestWait{2000};
        std::chrono::milliseconds terminateGrace{4000};
        // Everything stop() does together stays within this, however the backend behaves.
        std::chrono::milliseconds stopBudget{4500};
    };

    static constexpr int maxRestartAttempts = 3;

    explicit PythonBackend(quint16 port = 0, QObject* parent = nullptr);
    ~PythonBackend() override;

    // The newest supervisor, if one still exists.
    static PythonBackend* current();

    State state() const { return m_state; }
    std::optional<QUrl> baseURL() const { return m_baseURL; }
    QString authToken() const { return m_authToken; }
    std::optional<BackendInfo> backendInfo() const { return m_backendInfo; }
    QString lastStderr() const { return m_lastStderr; }
    QString setupPhase() const { return m_setupPhase; }
    quint16 port() const { return m_port; }

    quint64 generation() const { return m_generation; }
    int restartAttempts() const { return m_restartAttempts; }
    bool lockCollisionRetried() const { return m_lockCollisionRetried; }
    // Process id of the running child, 0 when none runs.
    qint64 processId() const;

    Timing timing() const { return m_timing; }
    void setTiming(const Timing& timing) { m_timing = timing; }
    // The clock the restart and recovery-report delays and the stop's budget run on; tests step their own.
    void setClock(AppClock& clock) { m_clock = &clock; }
    // Hears each step of the stop's termination of the child (tests follow their order).
    void setTerminationObserver(TerminationObserver observer) { m_terminationObserver = std::move(observer); }
    // The system interpreter the first-run venv is made from; tests point it elsewhere.
    void setSystemPython(const QString& path) { m_systemPython = path; }

    void start();
    void stop();
    // From start() until its quick search for an interpreter has ended (the launch it leads to
    // tried, or a first-run install begun): that search needs the main thread to go on.
    bool isFindingInterpreter() const { return m_findingInterpreter; }

    // Housekeeping of the backend's files and processes.
    static QString logsDirectory(const std::optional<QString>& home = std::nullopt);
    static bool isXCTestHost();
    // Lets a test process exercise the real supervisor, which otherwise refuses to run there.
    static void setTestHostOverride(std::optional<bool> isTestHost);
    static QString pidFilePath();
    // The names these files had before; a record left there is still read once.
    static QString legacyPidFilePath();
    static QString runnerBridgeEnvPath();
    static QString legacyRunnerBridgeEnvPath();
    static void writePIDFile(qint32 pid, const QString& repoRoot);
    static std::optional<qint32> readPIDFile();
    static std::optional<BackendPIDRecord> readPIDRecord();
    static void removePIDFile();
    static void writeRunnerBridgeEnv(const std::optional<QString>& bridgeURL, const QString& token);
    static QString processCommandLine(qint64 pid);
    static std::optional<qint32> parentPID(qint64 pid);
    static QMap<qint32, QList<qint32>> processTable();
    static QList<qint32> descendantPIDs(qint32 pid);

    // Setup log: a section heading, cutting the file once it has passed 1,000,000 bytes.
    static void logSection(const QString& text, const std::optional<QString>& home = std::nullopt);

    // Output-line parsers.
    static std::optional<BackendInfo> handleInfoLine(const QString& line);
    static std::optional<qint32> handleInstanceLockedLine(const QString& line);

signals:
    void stateChanged();
    void baseURLChanged();
    void authTokenChanged();
    void backendInfoChanged();
    void lastStderrChanged();
    void setupPhaseChanged();
    void interpreterSearchEnded();

private:
    void setState(const State& state);
    void endInterpreterSearch();
    void setBaseURL(const std::optional<QUrl>& url);
    void setAuthToken(const QString& token);
    void setBackendInfo(const BackendInfo& info);
    void setLastStderr(const QString& text);
    void setSetupPhase(const QString& text);

    void launchBackendProcess(const std::optional<QString>& python, const QString& backendRoot, quint64 generation);
    void readStdout(QProcess* process, const QString& launcherToken);
    void readStderr(QProcess* process);
    void handleLine(const QString& line, const QString& launcherToken);
    void markReady(quint16 port, const QString& token);
    void startupTimeout(quint64 generation);
    void retryAfterInstanceLock(qint32 pid);
    void handleTermination(QProcess* process, quint64 generation);
    void handleBackendExit(quint64 generation, const QString& rest, int status);
    void postRecoveredEvent(int attempt);
    void sendShutdownCleanup(const QUrl& baseURL, const QString& token, std::chrono::milliseconds wait);
    void cancelStartupWatchdog();
    void detachProcess(QProcess* process);

    State m_state = State::idle();
    std::optional<QUrl> m_baseURL;
    QString m_authToken;
    // What the app's bridge accepts from this launch's backend (never the backend's own token).
    QString m_bridgeToken;
    std::optional<BackendInfo> m_backendInfo;
    QString m_lastStderr;
    QString m_setupPhase;

    QPointer<QProcess> m_process;
    // The running backend's pid, which is also its process group's id.
    qint64 m_processGroup = 0;
    const quint16 m_port;
    quint64 m_generation = 0;
    QPointer<QTimer> m_startupTimeout;
    int m_restartAttempts = 0;
    std::optional<QDateTime> m_readySince;
    bool m_lockCollisionRetried = false;
    bool m_findingInterpreter = false;

    // Per launch: stateful decoders so a character split between chunks loses nothing.
    QStringDecoder m_stdoutDecoder;
    QStringDecoder m_stderrDecoder;
    QString m_stdoutBuffer;

    Timing m_timing;
    AppClock* m_clock = &AppClock::system();
    TerminationObserver m_terminationObserver;
    QString m_systemPython = QStringLiteral("/usr/bin/python3");
    QNetworkAccessManager m_network;

    // Tasks last, so they are cancelled before anything they use goes away.
    OwnedTask m_startTask;
    OwnedTask m_restartTask;
    OwnedTask m_recoveryTask;
};

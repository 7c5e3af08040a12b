#pragma once

#include "settings/EULAAcceptance.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <ctime>
#include <optional>

// Launches of a real program as a user starts it, for the start-up benches: a throw-away user
// who agreed and finished the setup on an earlier launch, and a probe loaded into each process
// (startup/StartupPaintProbe.cpp) that notes its windows' first paints and, when asked, the
// longest gaps of its GUI thread.

// A throw-away user: home, configuration and runtime folders of its own, the agreement accepted
// and the setup finished. Its backend starts as an installed one does, the same in every
// checkout: on the venv under ~/.kavo that the app makes over the system's Python (the first
// interpreter the app looks for, whatever made the checkout's own venv), and from byte code
// beside its sources, which the package compiles at install and the first launch here writes
// into the checkout (a shell that forbids byte code would otherwise have every launch compile
// the backend, past the boot panel's show delay, whose fixed delays then hide the wait).
class BenchAppHome
{
public:
    BenchAppHome()
    {
        QDir(m_home.path()).mkpath(QStringLiteral("runtime"));
        QFile::setPermissions(m_home.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("HOME"), m_home.path());
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        m_environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        m_environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.filePath(QStringLiteral("runtime")));
        m_environment.remove(QStringLiteral("KAVO_TEST_HOST"));
        m_environment.remove(QStringLiteral("PYTHONDONTWRITEBYTECODE"));
        m_environment.remove(QStringLiteral("PYTHONPYCACHEPREFIX"));
        m_environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                             QStringLiteral("com.kavo.app.*.debug=false;com.kavo.app.*.info=false"));
        if (!m_environment.contains(QStringLiteral("DISPLAY")) && !m_environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
            m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        EULAAcceptance::recordAcceptance(QString::fromLatin1(EULAAcceptance::currentVersion), m_home.filePath(QStringLiteral(".kavo")));
        QFile setupConfig(m_home.filePath(QStringLiteral(".kavo/kavo_config.toml")));
        m_prepared = setupConfig.open(QIODevice::WriteOnly) && setupConfig.write("[setup]\nwizard_done = true\n") >= 0
                     && madeBackendVenv();
    }

    bool prepared() const { return m_prepared; }
    QString path() const { return m_home.path(); }
    const QProcessEnvironment& environment() const { return m_environment; }

private:
    // As createSystemPythonVenv makes it, which would log to the bench's own home.
    bool madeBackendVenv() const
    {
        const QString venv = m_home.filePath(QStringLiteral(".kavo/venv"));
        QProcess python;
        python.setProcessChannelMode(QProcess::ForwardedChannels);
        python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-m"), QStringLiteral("venv"), QStringLiteral("--without-pip"), venv});
        return python.waitForFinished(120000) && python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0
               && QFileInfo(venv + QStringLiteral("/bin/python3")).isExecutable();
    }

    QTemporaryDir m_home;
    QProcessEnvironment m_environment;
    bool m_prepared = false;
};

// One process's memory in megabytes: resident and proportional (shared pages split among the
// processes that map them).
struct StartupMemory
{
    double residentMb = 0;
    double proportionalMb = 0;
    int libraries = 0;
};

// How many shared objects the process maps.
inline int mappedLibraryCount(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return 0;
    QSet<QByteArray> paths;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype slash = line.indexOf('/');
        if (slash >= 0 && line.contains(".so"))
            paths.insert(line.mid(slash));
    }
    return int(paths.size());
}

inline std::optional<StartupMemory> startupMemoryOf(qint64 pid)
{
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly))
        return std::nullopt;
    StartupMemory memory;
    bool rss = false;
    bool pss = false;
    for (const QByteArray& line : rollup.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2)
            continue;
        if (fields[0] == "Rss:") {
            memory.residentMb = fields[1].toDouble() / 1024.0;
            rss = true;
        } else if (fields[0] == "Pss:") {
            memory.proportionalMb = fields[1].toDouble() / 1024.0;
            pss = true;
        }
    }
    if (!rss || !pss)
        return std::nullopt;
    memory.libraries = mappedLibraryCount(pid);
    return memory;
}

// What a launch shows: what the probe noted (each window's first paint in ms since exec, the
// GUI thread's gaps when asked), and the memory once idle.
struct StartupLaunch
{
    QHash<QString, double> paints;
    std::optional<StartupMemory> idleMemory;
};

inline QString startupMonotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return QString::number(qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec);
}

class StartupLauncher
{
public:
    // What a launch waits for after the probe noted `until`: the memory after some idle time, or nothing.
    struct Wait
    {
        QString until;
        int idleMs = 0; // 0: the memory is not read
        QProcessEnvironment extra;
    };

    StartupLauncher(const QString& folder, const QProcessEnvironment& environment)
        : m_probe(QDir(folder).filePath(QStringLiteral("kavo_startup_probe.so"))), m_environment(environment)
    {
    }

    // Milliseconds from exec to the end of the program's "--version".
    std::optional<double> versionRun(const QString& program) const
    {
        QProcess process;
        process.setProcessEnvironment(m_environment);
        QElapsedTimer clock;
        clock.start();
        process.start(program, {QStringLiteral("--version")});
        if (!process.waitForFinished(30000) || process.exitCode() != 0)
            return std::nullopt;
        return clock.nsecsElapsed() / 1e6;
    }

    // The first paint of each window, in ms since exec, once `untilWindow` was painted, and the
    // process's memory after it stayed idle a while (then the program is asked to end as a
    // desktop session would).
    StartupLaunch paintRun(const QString& program, const QString& untilWindow, int timeoutMs, int idleMs) const
    {
        return run(program, Wait{untilWindow, idleMs, {}}, timeoutMs);
    }

    // What the probe noted once it noted `wait.until`, the program started with `wait.extra` added.
    StartupLaunch run(const QString& program, const Wait& wait, int timeoutMs) const
    {
        const QString out = m_scratch.filePath(QStringLiteral("paints.txt"));
        QFile::remove(out);
        QProcessEnvironment environment = m_environment;
        for (const QString& name : wait.extra.keys())
            environment.insert(name, wait.extra.value(name));
        environment.insert(QStringLiteral("LD_PRELOAD"), m_probe);
        environment.insert(QStringLiteral("KAVO_STARTUP_PROBE_OUT"), out);
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setStandardOutputFile(QProcess::nullDevice());
        environment.insert(QStringLiteral("KAVO_STARTUP_PROBE_T0_NS"), startupMonotonicNs());
        process.setProcessEnvironment(environment);
        process.start(program, {});
        QHash<QString, double> paints;
        QElapsedTimer waited;
        waited.start();
        while (!paints.contains(wait.until) && waited.elapsed() < timeoutMs && process.state() != QProcess::NotRunning) {
            QThread::msleep(5);
            process.waitForReadyRead(0);
            paints = readPaints(out);
        }
        StartupLaunch launch;
        if (wait.idleMs > 0 && paints.contains(wait.until) && process.state() == QProcess::Running) {
            QThread::msleep(wait.idleMs);
            launch.idleMemory = startupMemoryOf(process.processId());
        }
        launch.paints = paints;
        process.terminate();
        if (!process.waitForFinished(20000)) {
            process.kill();
            process.waitForFinished(5000);
        }
        return launch;
    }

private:
    static QHash<QString, double> readPaints(const QString& path)
    {
        QHash<QString, double> paints;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return paints;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() == 2)
                paints.insert(QString::fromUtf8(fields[0]), fields[1].toDouble());
        }
        return paints;
    }

    QString m_probe;
    QProcessEnvironment m_environment;
    QTemporaryDir m_scratch;
};

// Start-up of the application beside a plain Qt widgets program, each started the same way (a
// new process, run in turn five times in the same run, medians printed side by side):
// - exec to the end of "--version";
// - exec to the first paint of the boot panel and of the main window on a second launch (the
//   first launch of the run, not timed, leaves a home as a user's restart finds it: agreement
//   accepted and setup finished, backend folders made), and the main window's figure minus the boot panel's own
//   delays (shown after 0.25 s, then on screen at least 0.6 s) when the panel showed;
// - exec to the plain program's first paint.
// - resident and proportional memory (Rss, Pss) of each process idle for 3 s after that paint;
//   the backend's own process is not counted.
// Paints are noted by a probe loaded into each process (startup/StartupPaintProbe.cpp). The
// program exits non-zero when a target below is missed.
#include "settings/EULAAcceptance.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <vector>

#include "BenchFigures.h"

namespace {

constexpr int kStartupRuns = 5;
constexpr double kBootPanelShowDelayMs = 250;
constexpr double kBootPanelMinimumOnScreenMs = 600;
constexpr int kIdleAfterPaintMs = 3000;

// One process's memory in megabytes: resident and proportional (shared pages split among the
// processes that map them).
struct StartupMemory
{
    double residentMb = 0;
    double proportionalMb = 0;
    int libraries = 0;
};

// How many shared objects the process maps.
int mappedLibraryCount(qint64 pid)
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

std::optional<StartupMemory> startupMemoryOf(qint64 pid)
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

// What a launch shows: each window's first paint in ms since exec, and the memory once idle.
struct StartupLaunch
{
    QHash<QString, double> paints;
    std::optional<StartupMemory> idleMemory;
};

QString startupMonotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return QString::number(qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec);
}

class StartupLauncher
{
public:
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
    StartupLaunch paintRun(const QString& program, const QString& untilWindow, int timeoutMs) const
    {
        const QString out = m_scratch.filePath(QStringLiteral("paints.txt"));
        QFile::remove(out);
        QProcessEnvironment environment = m_environment;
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
        while (!paints.contains(untilWindow) && waited.elapsed() < timeoutMs && process.state() != QProcess::NotRunning) {
            QThread::msleep(5);
            process.waitForReadyRead(0);
            paints = readPaints(out);
        }
        StartupLaunch launch;
        if (paints.contains(untilWindow) && process.state() == QProcess::Running) {
            QThread::msleep(kIdleAfterPaintMs);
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

void printStartupFigure(const char* what, const std::vector<double>& values, const std::vector<double>& reference)
{
    if (values.empty()) {
        std::printf("  %-52s   none\n", what);
        return;
    }
    std::printf("  %-52s %8.1f ms [%.1f-%.1f]", what, BenchFigures::median(values),
                *std::min_element(values.begin(), values.end()), BenchFigures::worst(values));
    if (!reference.empty())
        std::printf("  (%.2fx the plain program)", BenchFigures::median(values) / BenchFigures::median(reference));
    std::printf("\n");
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QString folder = QCoreApplication::applicationDirPath();
    const QString kavo = QDir(folder).filePath(QStringLiteral("../kavo"));
    const QString plain = QDir(folder).filePath(QStringLiteral("kavo_bench_plain_qt_window"));

    // A throw-away user: home, configuration and runtime folders of its own.
    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
    environment.remove(QStringLiteral("KAVO_TEST_HOST"));
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("com.kavo.app.*.debug=false;com.kavo.app.*.info=false"));
    if (!environment.contains(QStringLiteral("DISPLAY")) && !environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The user agreed and finished the setup on an earlier launch.
    EULAAcceptance::recordAcceptance(QString::fromLatin1(EULAAcceptance::currentVersion), home.filePath(QStringLiteral(".kavo")));
    QFile setupConfig(home.filePath(QStringLiteral(".kavo/kavo_config.toml")));
    if (!setupConfig.open(QIODevice::WriteOnly) || setupConfig.write("[setup]\nwizard_done = true\n") < 0) {
        std::fprintf(stderr, "could not write the setup record\n");
        return 1;
    }
    setupConfig.close();

    const StartupLauncher launcher(folder, environment);
    const QString mainWindow = QStringLiteral("KavoMainWindow");
    const QString bootPanel = QStringLiteral("KavoBootPanel");
    if (!launcher.paintRun(kavo, mainWindow, 60000).paints.contains(mainWindow)) {
        std::fprintf(stderr, "the first launch never painted its main window\n");
        return 1;
    }

    std::vector<double> plainVersion, kavoVersion, plainPaint, bootPaint, mainPaint, mainLessDelays;
    std::vector<double> plainResident, plainProportional, kavoResident, kavoProportional, plainLibraries, kavoLibraries;
    int panelShown = 0;
    bool complete = true;
    for (int run = 0; run < kStartupRuns; ++run) {
        // The two take turns, so a busy machine slows each alike.
        const std::optional<double> plainEnd = launcher.versionRun(plain);
        const std::optional<double> kavoEnd = launcher.versionRun(kavo);
        const StartupLaunch plainLaunch = launcher.paintRun(plain, QStringLiteral("window"), 30000);
        const StartupLaunch kavoLaunch = launcher.paintRun(kavo, mainWindow, 30000);
        const QHash<QString, double>& plainPaints = plainLaunch.paints;
        const QHash<QString, double>& kavoPaints = kavoLaunch.paints;
        complete = complete && plainEnd && kavoEnd && plainPaints.contains(QStringLiteral("window")) && kavoPaints.contains(mainWindow)
                   && plainLaunch.idleMemory && kavoLaunch.idleMemory;
        if (!complete)
            break;
        plainResident.push_back(plainLaunch.idleMemory->residentMb);
        plainProportional.push_back(plainLaunch.idleMemory->proportionalMb);
        kavoResident.push_back(kavoLaunch.idleMemory->residentMb);
        kavoProportional.push_back(kavoLaunch.idleMemory->proportionalMb);
        plainLibraries.push_back(plainLaunch.idleMemory->libraries);
        kavoLibraries.push_back(kavoLaunch.idleMemory->libraries);
        plainVersion.push_back(*plainEnd);
        kavoVersion.push_back(*kavoEnd);
        plainPaint.push_back(plainPaints.value(QStringLiteral("window")));
        mainPaint.push_back(kavoPaints.value(mainWindow));
        if (kavoPaints.contains(bootPanel)) {
            ++panelShown;
            bootPaint.push_back(kavoPaints.value(bootPanel));
            mainLessDelays.push_back(kavoPaints.value(mainWindow) - kBootPanelShowDelayMs - kBootPanelMinimumOnScreenMs);
        } else {
            mainLessDelays.push_back(kavoPaints.value(mainWindow));
        }
    }
    if (!complete) {
        std::fprintf(stderr, "a launch did not finish or paint its window\n");
        return 1;
    }

    std::printf("start-up, medians of %d runs (exec to ...)\n", kStartupRuns);
    printStartupFigure("plain Qt program: end of --version", plainVersion, {});
    printStartupFigure("kavo: end of --version", kavoVersion, plainVersion);
    printStartupFigure("plain Qt window: first paint", plainPaint, {});
    printStartupFigure("kavo, second launch: boot panel's first paint", bootPaint, plainPaint);
    printStartupFigure("kavo, second launch: main window's first paint", mainPaint, plainPaint);
    std::printf("  (the boot panel showed in %d of %d launches)\n", panelShown, kStartupRuns);
    printStartupFigure("kavo: main window, less the boot panel's own delays", mainLessDelays, plainPaint);
    std::printf("memory idle %d s after the window's first paint, medians (resident / proportional)\n", kIdleAfterPaintMs / 1000);
    std::printf("  plain Qt window                                        %6.1f / %6.1f MB\n", BenchFigures::median(plainResident),
                BenchFigures::median(plainProportional));
    std::printf("  kavo, second launch                                    %6.1f / %6.1f MB\n", BenchFigures::median(kavoResident),
                BenchFigures::median(kavoProportional));
    std::printf("  kavo resident, spread                                  %6.1f - %.1f MB\n",
                *std::min_element(kavoResident.begin(), kavoResident.end()), BenchFigures::worst(kavoResident));
    std::printf("  shared objects mapped: plain %.0f, kavo %.0f\n", BenchFigures::median(plainLibraries),
                BenchFigures::median(kavoLibraries));
    // The targets: resident memory at most 1.5 times the plain window's, and the main window
    // painted within the boot panel's own delays and 100 ms more.
    constexpr double residentBudget = 1.5;
    constexpr double mainWindowBudgetMs = 100;
    const double residentRatio = BenchFigures::median(kavoResident) / BenchFigures::median(plainResident);
    const double mainWindowMs = BenchFigures::median(mainLessDelays);
    std::printf("targets\n");
    std::printf("  resident memory %.2fx the plain window (budget %.2fx)%s\n", residentRatio, residentBudget,
                residentRatio > residentBudget ? "  MISSED" : "");
    std::printf("  main window %.1f ms after the boot panel's own delays (budget %.0f ms)%s\n", mainWindowMs,
                mainWindowBudgetMs, mainWindowMs > mainWindowBudgetMs ? "  MISSED" : "");
    return residentRatio > residentBudget || mainWindowMs > mainWindowBudgetMs ? 1 : 0;
}

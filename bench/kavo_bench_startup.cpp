// Start-up of the application beside a plain Qt widgets program, each started the same way (a
// new process, run in turn five times in the same run, medians printed side by side):
// - exec to the end of "--version";
// - exec to the first paint of the boot panel and of the main window on a second launch (the
//   first launch of the run, not timed, leaves a home as a user's restart finds it: agreement
//   accepted and setup finished, backend folders made), and the main window's figure minus the boot panel's own
//   delays (shown after 0.25 s, then on screen at least 0.6 s) when the panel showed;
// - exec to the plain program's first paint, and to that of a plain program of Kavo's shape,
//   which shows its window once a standard-library Python server it started on the same
//   interpreter answered (startup/PlainBackedWindow.cpp): the part of Kavo's wait that any Qt
//   window over a Python backend spends on this machine.
// - resident and proportional memory (Rss, Pss) of each process idle for 3 s after that paint;
//   the backend's own process is not counted.
// Paints are noted by a probe loaded into each process (BenchAppLaunch.h). The
// program exits non-zero when a target below is missed.
#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "BenchAppLaunch.h"
#include "BenchFigures.h"

namespace {

constexpr int kStartupRuns = 5;
constexpr double kBootPanelShowDelayMs = 250;
constexpr double kBootPanelMinimumOnScreenMs = 600;
constexpr int kIdleAfterPaintMs = 3000;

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
    const QString backed = QDir(folder).filePath(QStringLiteral("kavo_bench_plain_backed_window"));

    const BenchAppHome home;
    if (!home.prepared()) {
        std::fprintf(stderr, "could not prepare the throw-away home\n");
        return 1;
    }
    const StartupLauncher launcher(folder, home.environment());
    const QString mainWindow = QStringLiteral("KavoMainWindow");
    const QString bootPanel = QStringLiteral("KavoBootPanel");
    if (!launcher.paintRun(kavo, mainWindow, 60000, kIdleAfterPaintMs).paints.contains(mainWindow)) {
        std::fprintf(stderr, "the first launch never painted its main window\n");
        return 1;
    }

    std::vector<double> plainVersion, kavoVersion, plainPaint, backedPaint, bootPaint, mainPaint, mainLessDelays;
    std::vector<double> plainResident, plainProportional, kavoResident, kavoProportional, plainLibraries, kavoLibraries;
    int panelShown = 0;
    bool complete = true;
    for (int run = 0; run < kStartupRuns; ++run) {
        // The two take turns, so a busy machine slows each alike.
        const std::optional<double> plainEnd = launcher.versionRun(plain);
        const std::optional<double> kavoEnd = launcher.versionRun(kavo);
        const StartupLaunch plainLaunch = launcher.paintRun(plain, QStringLiteral("window"), 30000, kIdleAfterPaintMs);
        const StartupLaunch kavoLaunch = launcher.paintRun(kavo, mainWindow, 30000, kIdleAfterPaintMs);
        const StartupLaunch backedLaunch = launcher.paintRun(backed, QStringLiteral("window"), 30000, 0);
        const QHash<QString, double>& plainPaints = plainLaunch.paints;
        const QHash<QString, double>& kavoPaints = kavoLaunch.paints;
        complete = complete && plainEnd && kavoEnd && plainPaints.contains(QStringLiteral("window")) && kavoPaints.contains(mainWindow)
                   && plainLaunch.idleMemory && kavoLaunch.idleMemory && backedLaunch.paints.contains(QStringLiteral("window"));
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
        backedPaint.push_back(backedLaunch.paints.value(QStringLiteral("window")));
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
    printStartupFigure("plain Qt window once its Python backend answers", backedPaint, plainPaint);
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

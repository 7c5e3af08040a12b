// How long stopping the backend takes at quit, against the stop's own budget: a backend that
// ends on SIGTERM, one that ignores SIGTERM (killed once its grace is over) and one that is hung
// (stopped, so it answers nothing). Each is the real stand-in started by the real supervisor in
// a home of its own; the figures are the wall time of stop() over a few runs.
#include "app/PythonBackend.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include "BenchFigures.h"

namespace {

constexpr int kRuns = 3;

// The system's python3 where the supervisor looks first for its interpreter.
void linkInterpreter(const QString& home)
{
    const QString folder = home + QStringLiteral("/.kavo/venv/bin");
    QDir().mkpath(folder);
    QFile::link(QStandardPaths::findExecutable(QStringLiteral("python3")), folder + QStringLiteral("/python3"));
}

// One start and stop; the wall and thread CPU time of stop(), nothing when the backend never got
// ready or was not gone after the stop.
std::optional<BenchFigures::StepTiming> timedStop(const std::function<void(qint64)>& misbehave)
{
    PythonBackend backend;
    backend.start();
    const QDeadlineTimer ready(60000);
    while (!backend.state().isReady() && !ready.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!backend.state().isReady())
        return std::nullopt;
    misbehave(backend.processId());
    const double cpuBefore = BenchFigures::threadCpuMilliseconds();
    QElapsedTimer clock;
    clock.start();
    backend.stop();
    const BenchFigures::StepTiming timing{double(clock.nsecsElapsed()) / 1e6,
                                          BenchFigures::threadCpuMilliseconds() - cpuBefore};
    if (backend.processId() != 0)
        return std::nullopt;
    return timing;
}

void measure(const char* what, const std::function<void(qint64)>& misbehave)
{
    std::vector<BenchFigures::StepTiming> runs;
    for (int run = 0; run < kRuns; ++run) {
        const std::optional<BenchFigures::StepTiming> timing = timedStop(misbehave);
        if (!timing) {
            std::printf("%s: the backend did not start or did not stop\n", what);
            return;
        }
        runs.push_back(*timing);
    }
    const PythonBackend::Timing timing;
    BenchFigures::printStepTimings(what, runs, int(timing.stopBudget.count()));
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/.cache")).toUtf8());
    // The backend takes its test-host switches (ignoring SIGTERM); the supervisor still runs.
    qputenv("KAVO_TEST_HOST", "1");
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("com.kavo.*=false"));
    PythonBackend::setTestHostOverride(false);
    linkInterpreter(home.path());

    measure("stop() of a backend that ends on SIGTERM", [](qint64) {});
    qputenv("KAVO_TEST_IGNORE_SIGTERM", "1");
    measure("stop() of a backend ignoring SIGTERM", [](qint64) {});
    qunsetenv("KAVO_TEST_IGNORE_SIGTERM");
    measure("stop() of a hung backend", [](qint64 pid) { ::kill(pid_t(pid), SIGSTOP); });
    return BenchFigures::budgets().exitStatus();
}

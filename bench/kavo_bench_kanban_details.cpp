// Opening the details of a task that was retried 20,000 times: the real stand-in holds the task
// and its runs in its database, the board opens the drawer on it, and the figures are the time
// from the selection until the drawer shows the task's runs and is painted, and the memory that
// opening adds. Each of a few rounds starts a fresh view model, so every opening loads the runs.
// Targets: the opening's median wall time and worst CPU time within 500 ms, the memory it adds
// within 64 MB and at most 250 widgets in the drawer; the program exits non-zero when one is
// missed, or when the drawer does not show the runs within two minutes.
#include "BenchEventLoop.h"
#include "BenchFigures.h"
#include "BenchGuiProcess.h"
#include "app/BackendState.h"
#include "app/OwnerProof.h"
#include "app/SourceTree.h"
#include "app/StaticBackendEndpoint.h"
#include "kanban/KanbanBoardView.h"
#include "kanban/KanbanDrawerRunsSection.h"
#include "kanban/KanbanTaskDrawer.h"
#include "kanban/KanbanViewModel.h"
#include "support/StandinKanbanRuns.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>

#include <cstdio>
#include <vector>

namespace {

constexpr int kDetailsBenchAttempts = 20000;
constexpr int kDetailsBenchRounds = 5;
constexpr int kDetailsBenchBudgetMs = 500;
constexpr double kDetailsBenchMemoryBudgetMB = 64;
constexpr qsizetype kDetailsBenchWidgetBudget = 250;
constexpr int kDetailsBenchOpenLimitMs = 120000;

// The stand-in on loopback in this process's home, as the tests start it; its address, or none.
std::optional<QUrl> startDetailsBenchBackend(QProcess& process, const QString& token)
{
    const QString backendDir = sourceTreePath() + QStringLiteral("/backend");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PYTHONPATH"), backendDir);
    env.insert(QStringLiteral("KAVO_BACKEND_PORT"), QStringLiteral("0"));
    env.insert(QStringLiteral("KAVO_AUTH_TOKEN"), token);
    env.insert(QString::fromLatin1(OwnerProof::kEnvironmentName), QString::fromLatin1(OwnerProof::launchKey()));
    env.insert(QStringLiteral("KAVO_PARENT_PID"), QString::number(QCoreApplication::applicationPid()));
    env.insert(QStringLiteral("KAVO_APP_VERSION"), QStringLiteral("bench.0"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(backendDir);
    process.start(QStringLiteral("python3"), {QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("kavo_backend")});
    if (!process.waitForStarted(15000))
        return std::nullopt;
    const QDeadlineTimer deadline(60000);
    QByteArray pending;
    while (!deadline.hasExpired() && process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
        pending += process.readAllStandardOutput();
        qsizetype newline;
        while ((newline = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(newline)).trimmed();
            pending.remove(0, newline + 1);
            if (line.startsWith(QLatin1String("KAVO_READY:")))
                return QUrl(QStringLiteral("http://127.0.0.1:") + line.mid(11).section(u':', 0, 0));
        }
    }
    return std::nullopt;
}

bool detailsBenchHasTask(const KanbanViewModel& model, const QString& id)
{
    for (const KanbanTask& task : model.tasks()) {
        if (task.id == id)
            return true;
    }
    return false;
}

struct DetailsBenchOpening
{
    BenchFigures::StepTiming timing;
    double addedMB = 0;
    qsizetype widgets = 0;
    qsizetype runBoxes = 0;
};

// One opening of the drawer on a fresh view model; nothing when it never showed the runs.
std::optional<DetailsBenchOpening> openDetailsOnce(StaticBackendEndpoint& endpoint, const QString& id)
{
    KanbanViewModel model;
    model.start(&endpoint);
    if (!BenchEventLoop::turnUntil([&] { return detailsBenchHasTask(model, id); }, 30000)) {
        std::printf("the board never listed the task\n");
        return std::nullopt;
    }
    KanbanBoardView board(&model, false, std::nullopt);
    board.resize(1400, 900);
    board.show();
    BenchEventLoop::turnUntil([] { return false; }, 300);

    DetailsBenchOpening opening;
    const double memoryBefore = BenchFigures::residentMegabytes();
    const double cpuBefore = BenchFigures::threadCpuMilliseconds();
    QElapsedTimer clock;
    clock.start();
    model.setSelectedTaskID(id);
    const bool shown = BenchEventLoop::turnUntil(
        [&] { return board.drawer() && model.runsByTask().contains(id); }, kDetailsBenchOpenLimitMs);
    if (!shown) {
        std::printf("the drawer did not show the runs within %d s; %.0f MB resident\n", kDetailsBenchOpenLimitMs / 1000,
                    BenchFigures::residentMegabytes());
        return std::nullopt;
    }
    QCoreApplication::processEvents();
    board.repaint();
    opening.timing = {double(clock.nsecsElapsed()) / 1e6, BenchFigures::threadCpuMilliseconds() - cpuBefore};
    opening.addedMB = BenchFigures::residentMegabytes() - memoryBefore;
    opening.widgets = board.drawer()->findChildren<QWidget*>().size();
    if (auto* drawer = qobject_cast<KanbanTaskDrawer*>(board.drawer()))
        opening.runBoxes = drawer->runsSection()->runBoxes().size();
    model.setSelectedTaskID(std::nullopt);
    BenchEventLoop::turnUntil([&] { return !board.leavingDrawer(); }, 5000);
    model.stop();
    return opening;
}

} // namespace

int main(int argc, char** argv)
{
    BenchGuiProcess process(argc, argv);
    QByteArray tokenBytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(tokenBytes.data()), 4);
    const QString token = QString::fromLatin1(tokenBytes.toHex());
    QProcess backend;
    const std::optional<QUrl> baseURL = startDetailsBenchBackend(backend, token);
    if (!baseURL) {
        std::printf("the stand-in did not start: %s\n", backend.readAllStandardError().constData());
        return 1;
    }
    StaticBackendEndpoint endpoint(*baseURL, token);
    endpoint.setState(BackendState::ready());

    QString error;
    QElapsedTimer writing;
    writing.start();
    const QString id = StandinKanbanRuns::insertRetriedTask(StandinKanbanRuns::databasePath(process.home().path()),
                                                            QStringLiteral("Look up the opening hours"), kDetailsBenchAttempts,
                                                            &error);
    if (id.isEmpty()) {
        std::printf("the runs could not be written: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("wrote a task with %d attempts in %.0f ms\n", kDetailsBenchAttempts, double(writing.nsecsElapsed()) / 1e6);

    std::vector<BenchFigures::StepTiming> timings;
    double worstAddedMB = 0;
    qsizetype widgets = 0;
    qsizetype runBoxes = 0;
    for (int round = 0; round < kDetailsBenchRounds; ++round) {
        const std::optional<DetailsBenchOpening> opening = openDetailsOnce(endpoint, id);
        if (!opening) {
            backend.kill();
            backend.waitForFinished(5000);
            return 1;
        }
        timings.push_back(opening->timing);
        worstAddedMB = qMax(worstAddedMB, opening->addedMB);
        widgets = qMax(widgets, opening->widgets);
        runBoxes = qMax(runBoxes, opening->runBoxes);
    }
    backend.terminate();
    if (!backend.waitForFinished(5000)) {
        backend.kill();
        backend.waitForFinished(5000);
    }

    BenchFigures::printStepTimings("details of a task with 20,000 attempts opened", timings, kDetailsBenchBudgetMs);
    std::printf("memory the opening added: worst %.1f MB (budget %.0f); widgets in the drawer: %lld (budget %lld), "
                "run boxes: %lld; resident now %.0f MB\n",
                worstAddedMB, kDetailsBenchMemoryBudgetMB, static_cast<long long>(widgets),
                static_cast<long long>(kDetailsBenchWidgetBudget), static_cast<long long>(runBoxes),
                BenchFigures::residentMegabytes());
    std::vector<double> wall;
    std::vector<double> cpu;
    for (const BenchFigures::StepTiming& timing : timings) {
        wall.push_back(timing.wallMs);
        cpu.push_back(timing.cpuMs);
    }
    const bool met = BenchFigures::median(wall) <= kDetailsBenchBudgetMs && BenchFigures::worst(cpu) <= kDetailsBenchBudgetMs
                     && worstAddedMB <= kDetailsBenchMemoryBudgetMB && widgets <= kDetailsBenchWidgetBudget;
    if (!met) {
        std::printf("a target was missed\n");
        return 1;
    }
    return 0;
}

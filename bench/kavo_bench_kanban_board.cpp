// Cost of the board on screen: a 256-event batch applied with the lanes redrawn, the longest
// event-loop pass while 500 stream lines a second arrive (cards must be reused by task id), and the worker's mission log with 2,000 entries: opening it, then
// following its tail as entries arrive one by one. Board figures should stay under 16 ms, the
// log's opening under 100 ms and each tail step under 16.7 ms (60 frames a second). Each figure
// is also given in this thread's CPU time, which a crowded machine does not inflate.
// With --shots FOLDER it then saves the board, light and dark, at a fixed moment of its glint.
#include "BenchFigures.h"
#include "chat/bubbles/WorkingEffectTicker.h"
#include "design/EffectiveAppearance.h"
#include "design/ThemeController.h"
#include "design/ThemePackLoader.h"
#include "kanban/KanbanBoardView.h"
#include "kanban/KanbanCard.h"
#include "kanban/KanbanCardFlights.h"
#include "kanban/KanbanColumn.h"
#include "kanban/KanbanViewModel.h"
#include "kanban/KanbanWorkerMissionLog.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <vector>

namespace {

constexpr int kBoardBenchTasks = 200;
// This task only ever reports progress, so its card stays in its lane the whole run.
const QString kBoardBenchSteadyTask = QStringLiteral("task_7");
const char* const kBoardBenchStatuses[] = {"todo", "ready", "in_progress", "blocked", "done"};

QList<KanbanTask> boardBenchSnapshot()
{
    QList<KanbanTask> tasks;
    for (int i = 0; i < kBoardBenchTasks; ++i) {
        KanbanTask task;
        task.id = QStringLiteral("task_%1").arg(i);
        task.title = QStringLiteral("Task number %1 with a longer title to wrap").arg(i);
        task.status = QString::fromLatin1(kBoardBenchStatuses[i % 5]);
        task.priority = i % 5;
        task.assignee = i % 2 ? QStringLiteral("researcher") : QStringLiteral("general");
        task.updatedAt = QStringLiteral("2030-01-01T12:00:00.000000Z");
        tasks << task;
    }
    return tasks;
}

KanbanEvent boardBenchEvent(int i)
{
    KanbanEvent event;
    event.taskID = QStringLiteral("task_%1").arg(i % kBoardBenchTasks);
    const bool progress = i % 3 == 0 || event.taskID == kBoardBenchSteadyTask;
    event.kanbanEvent = progress ? QStringLiteral("progress") : QStringLiteral("status");
    event.toStatus = progress ? QString() : QString::fromLatin1(kBoardBenchStatuses[i % 5]);
    event.progressNote = QStringLiteral("step %1").arg(i);
    return event;
}

QJsonObject missionLogEntry(int i)
{
    return QJsonObject{{"ts", "2030-01-01T12:00:00Z"}, {"call_id", QStringLiteral("c%1").arg(i)},
                       {"phase", i % 7 == 0 ? "error" : "done"}, {"tool", i % 2 ? "read_file" : "web_fetch"},
                       {"note", QStringLiteral("Step %1 of the worker's plan").arg(i)},
                       {"paths", QJsonArray{QStringLiteral("/tmp/file-%1.txt").arg(i)}}};
}

KanbanRun missionLogRun(int entries)
{
    QJsonArray log;
    for (int i = 0; i < entries; ++i)
        log.append(missionLogEntry(i));
    KanbanRun run;
    run.id = QStringLiteral("run_1");
    run.outcome = QStringLiteral("active");
    run.startedAt = QStringLiteral("2030-01-01T12:00:00Z");
    run.metadata = QJsonObject{{"progress_log", log}};
    return run;
}

// The whole board painted again, lanes and cards included: lanes paint every pixel of theirs, so
// a repaint of the board alone would leave them as they are.
void redrawBoardBench(KanbanBoardView& board)
{
    for (const QString& status : KanbanBoardView::kLaneStatuses)
        board.lane(status)->update();
    board.repaint();
}

// Runs the event loop for `ms`, so animations under way end.
void boardBenchWait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The board after a batch of events, as it looks once its cards have settled.
void saveBoardBenchShots(const QString& folder)
{
    QDir().mkpath(folder);
    ThemePackLoader themeLoader;
    EffectiveAppearance appearance(false);
    appearance.setSystemAppearance(KavoAppearance::Light);
    ThemeController themes(themeLoader, nullptr, &appearance);
    WorkingEffectTicker::shared().setTimeOverride(1.0);
    KanbanViewModel model;
    model.applySnapshot(boardBenchSnapshot());
    KanbanBoardView board(&model, true, std::nullopt);
    board.resize(1400, 900);
    board.show();
    QList<KanbanEvent> batch;
    for (int i = 0; i < 256; ++i)
        batch << boardBenchEvent(i);
    model.applyEventBatch(batch);
    for (KavoAppearance look : {KavoAppearance::Light, KavoAppearance::Dark}) {
        appearance.setSystemAppearance(look);
        boardBenchWait(1500);
        const QString name = look == KavoAppearance::Dark ? QStringLiteral("dark") : QStringLiteral("light");
        board.grab().save(folder + QStringLiteral("/kanban-board-bench-") + name + QStringLiteral(".png"));
    }
    WorkingEffectTicker::shared().setTimeOverride(std::nullopt);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const qsizetype shotsAt = arguments.indexOf(QStringLiteral("--shots"));
    const QString shotsFolder = shotsAt > 0 ? arguments.value(shotsAt + 1) : QString();
    QLoggingCategory::setFilterRules(QStringLiteral("com.kavo.app.*=false"));

    KanbanViewModel model;
    model.applySnapshot(boardBenchSnapshot());
    KanbanBoardView board(&model, false, std::nullopt);
    board.resize(1400, 900);
    board.show();
    QCoreApplication::processEvents();

    std::vector<double> batches;
    std::vector<double> batchesCpu;
    // The batch's parts: the model, the lanes' reload and the redraw.
    std::vector<double> applyCpu;
    std::vector<double> reloadCpu;
    std::vector<double> paintCpu;
    for (int round = 0; round < 40; ++round) {
        QList<KanbanEvent> batch;
        for (int i = 0; i < 256; ++i)
            batch << boardBenchEvent(round * 256 + i);
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = BenchFigures::threadCpuMilliseconds();
        model.applyEventBatch(batch);
        const double applied = BenchFigures::threadCpuMilliseconds();
        board.flushPendingReload();
        const double reloaded = BenchFigures::threadCpuMilliseconds();
        redrawBoardBench(board);
        batches.push_back(double(timer.nsecsElapsed()) / 1e6);
        const double painted = BenchFigures::threadCpuMilliseconds();
        batchesCpu.push_back(painted - cpuStart);
        applyCpu.push_back(applied - cpuStart);
        reloadCpu.push_back(reloaded - applied);
        paintCpu.push_back(painted - reloaded);
        board.cardFlights()->finishAll();
    }

    // 500 lines a second for three seconds.
    KanbanColumn* steadyLane = nullptr;
    for (const QString& status : KanbanBoardView::kLaneStatuses) {
        if (board.lane(status)->card(kBoardBenchSteadyTask))
            steadyLane = board.lane(status);
    }
    KanbanCard* steadyCard = steadyLane ? steadyLane->card(kBoardBenchSteadyTask) : nullptr;
    std::vector<QString> lines;
    for (int i = 0; i < 1500; ++i)
        lines.push_back(QStringLiteral("data: ")
                        + QString::fromUtf8(QJsonDocument(boardBenchEvent(i).toJson()).toJson(QJsonDocument::Compact)));
    int next = 0;
    QTimer feed;
    feed.setInterval(2);
    QObject::connect(&feed, &QTimer::timeout, &app, [&] {
        model.handleStreamLine(lines[size_t(next++)]);
        if (next == int(lines.size())) {
            feed.stop();
            QTimer::singleShot(300, &app, &QCoreApplication::quit);
        }
    });
    std::vector<double> passes;
    std::vector<double> passesCpu;
    QElapsedTimer pass;
    double passCpuStart = 0;
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, &app, [&] {
        if (pass.isValid()) {
            const double wall = double(pass.nsecsElapsed()) / 1e6;
            const double cpu = BenchFigures::threadCpuMilliseconds() - passCpuStart;
            passes.push_back(wall);
            passesCpu.push_back(cpu);
        }
        // Started after the figures are kept: growing their lists is the bench's own work.
        pass.start();
        passCpuStart = BenchFigures::threadCpuMilliseconds();
    });
    feed.start();
    probe.start();
    app.exec();
    probe.stop();
    const bool reused = steadyLane && steadyLane->card(kBoardBenchSteadyTask) == steadyCard;

    // The same batches with only what they changed painted, as the event loop paints them.
    std::vector<double> dirtyBatchesCpu;
    for (int round = 40; round < 80; ++round) {
        QList<KanbanEvent> batch;
        for (int i = 0; i < 256; ++i)
            batch << boardBenchEvent(round * 256 + i);
        const double cpuStart = BenchFigures::threadCpuMilliseconds();
        model.applyEventBatch(batch);
        board.flushPendingReload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(&board, QEvent::UpdateRequest);
        dirtyBatchesCpu.push_back(BenchFigures::threadCpuMilliseconds() - cpuStart);
        board.cardFlights()->finishAll();
    }

    // The mission log: opening 2,000 entries, then one more entry per frame.
    KanbanTask task;
    task.id = QStringLiteral("task_log");
    task.status = QStringLiteral("in_progress");
    KanbanWorkerMissionLog log;
    log.resize(540, 600);
    QElapsedTimer opening;
    opening.start();
    log.setContent(task, {missionLogRun(2000)}, true);
    log.show();
    QCoreApplication::processEvents();
    const double openMs = double(opening.nsecsElapsed()) / 1e6;
    std::vector<double> tailSteps;
    std::vector<double> tailStepsCpu;
    for (int entries = 2001; entries <= 2120; ++entries) {
        const KanbanRun run = missionLogRun(entries);
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = BenchFigures::threadCpuMilliseconds();
        log.setContent(task, {run}, true);
        QCoreApplication::processEvents();
        tailSteps.push_back(double(timer.nsecsElapsed()) / 1e6);
        tailStepsCpu.push_back(BenchFigures::threadCpuMilliseconds() - cpuStart);
    }

    std::printf("256-event batch with lanes redrawn: median %.3f ms, worst %.3f ms\n", BenchFigures::median(batches),
                BenchFigures::worst(batches));
    std::printf("500 events/s on screen: worst main-loop pass %.3f ms; steady card reused: %s\n",
                BenchFigures::worst(passes), reused ? "yes" : "no");
    std::printf("mission log of 2,000 entries: opened in %.3f ms; tail step median %.3f ms, worst %.3f ms\n", openMs,
                BenchFigures::median(tailSteps), BenchFigures::worst(tailSteps));
    std::printf("CPU time of this thread: batch median %.3f ms, worst %.3f ms; main-loop pass worst %.3f ms; "
                "tail step median %.3f ms, worst %.3f ms\n",
                BenchFigures::median(batchesCpu), BenchFigures::worst(batchesCpu), BenchFigures::worst(passesCpu),
                BenchFigures::median(tailStepsCpu), BenchFigures::worst(tailStepsCpu));
    std::printf("  batch CPU by part (median, worst): events applied %.3f, %.3f ms; lanes reloaded %.3f, %.3f ms; "
                "board redrawn %.3f, %.3f ms\n",
                BenchFigures::median(applyCpu), BenchFigures::worst(applyCpu), BenchFigures::median(reloadCpu),
                BenchFigures::worst(reloadCpu), BenchFigures::median(paintCpu), BenchFigures::worst(paintCpu));
    std::printf("  batch CPU with only what it changed painted: median %.3f ms, worst %.3f ms\n",
                BenchFigures::median(dirtyBatchesCpu), BenchFigures::worst(dirtyBatchesCpu));
    if (!shotsFolder.isEmpty())
        saveBoardBenchShots(shotsFolder);
    return 0;
}

// Cost of keeping the task board current: merging a 200-task snapshot into a full board, applying
// a 256-event batch, and the longest main-thread step while 500 stream lines a second arrive
// (each line parsed, throttled and applied in batches). Each figure should stay under 16 ms.
#include "BenchFigures.h"
#include "kanban/KanbanViewModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <cstdio>
#include <vector>

namespace {

constexpr int kBenchTaskCount = 200;
const char* const kBenchStatuses[] = {"todo", "ready", "in_progress", "blocked", "done"};

QList<KanbanTask> benchSnapshot(int revision)
{
    QList<KanbanTask> tasks;
    for (int i = 0; i < kBenchTaskCount; ++i) {
        KanbanTask task;
        task.id = QStringLiteral("task_%1").arg(i);
        task.title = QStringLiteral("Task number %1").arg(i);
        task.status = QString::fromLatin1(kBenchStatuses[(i + revision) % 5]);
        task.priority = i % 5;
        task.updatedAt = QStringLiteral("2030-01-01T12:00:%1.000000Z").arg(revision % 60, 2, 10, QLatin1Char('0'));
        task.metadata = QJsonObject{{"coordinator_batch_id", QStringLiteral("b%1").arg(i % 7)}, {"attempts", i}};
        tasks << task;
    }
    return tasks;
}

KanbanEvent benchEvent(int i)
{
    KanbanEvent event;
    event.kanbanEvent = i % 3 == 0 ? QStringLiteral("progress") : QStringLiteral("status");
    event.taskID = QStringLiteral("task_%1").arg(i % kBenchTaskCount);
    event.toStatus = event.kanbanEvent == QLatin1String("status") ? QString::fromLatin1(kBenchStatuses[i % 5]) : QString();
    event.progressNote = QStringLiteral("step %1").arg(i);
    event.originThreadID = QStringLiteral("thread_%1").arg(i % 4);
    return event;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    KanbanViewModel model;
    model.applySnapshot(benchSnapshot(0));

    std::vector<double> merges;
    for (int round = 1; round <= 50; ++round) {
        const QList<KanbanTask> snapshot = benchSnapshot(round);
        QElapsedTimer timer;
        timer.start();
        model.applySnapshot(snapshot);
        merges.push_back(double(timer.nsecsElapsed()) / 1e6);
    }

    std::vector<double> batches;
    for (int round = 0; round < 50; ++round) {
        QList<KanbanEvent> batch;
        for (int i = 0; i < 256; ++i)
            batch << benchEvent(round * 256 + i);
        QElapsedTimer timer;
        timer.start();
        model.applyEventBatch(batch);
        (void)model.lanes(std::nullopt);
        batches.push_back(double(timer.nsecsElapsed()) / 1e6);
    }

    // 500 lines a second for three seconds, fed by a 2 ms timer; every handler run is timed.
    std::vector<QByteArray> lines;
    for (int i = 0; i < 1500; ++i)
        lines.push_back("data: " + QJsonDocument(benchEvent(i).toJson()).toJson(QJsonDocument::Compact));
    std::vector<double> steps;
    int next = 0;
    QObject::connect(&model, &KanbanViewModel::tasksChanged, &model, [&] {
        (void)model.lanes(std::nullopt);
    });
    QTimer feed;
    feed.setInterval(2);
    QObject::connect(&feed, &QTimer::timeout, &app, [&] {
        QElapsedTimer timer;
        timer.start();
        model.handleStreamLine(QString::fromUtf8(lines[size_t(next++)]));
        steps.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (next == int(lines.size())) {
            feed.stop();
            QTimer::singleShot(200, &app, &QCoreApplication::quit);
        }
    });
    // Batches arrive from the throttle between lines; time the longest event-loop pass.
    std::vector<double> passes;
    QElapsedTimer pass;
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, &app, [&] {
        if (pass.isValid())
            passes.push_back(double(pass.nsecsElapsed()) / 1e6);
        pass.start();
    });
    feed.start();
    probe.start();
    app.exec();

    std::printf("snapshot merge of %d tasks: median %.3f ms, worst %.3f ms\n", kBenchTaskCount, BenchFigures::median(merges),
                BenchFigures::worst(merges));
    std::printf("256-event batch with lanes: median %.3f ms, worst %.3f ms\n", BenchFigures::median(batches),
                BenchFigures::worst(batches));
    std::printf("500 events/s: worst line %.3f ms, worst main-loop pass %.3f ms\n", BenchFigures::worst(steps),
                BenchFigures::worst(passes));
    return 0;
}

// The plug-in dashboard under 5,000 events a second: 10 streams report a metric and progress,
// 250 events per 50 ms batch. Each batch is applied to the model and the chart of all streams
// (20 series of 240 points) is redrawn, as the dashboard does at most 20 times a second: the
// series are rebuilt, the scene's pending updates run and the whole chart is painted into an
// image. The chart is shown and painted once, empty, before the stream starts, as the plug-in
// home shows it; the first batch then adds all 20 series and their legend entries. Reports the
// wall and thread CPU time, median and worst, per batch (budget 5 ms) and per redraw (16 ms),
// and the rebuild and the paint alone, and the redraw's CPU time over all threads (the lines are
// stroked partly on the thread pool); KAVO_BENCH_VERBOSE lists every batch.
#include "BenchFigures.h"
#include "design/EffectiveAppearance.h"
#include "design/ThemeController.h"
#include "design/ThemePackLoader.h"
#include "settings/PluginDashboardViewModel.h"
#include "settings/PluginStreamsChart.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonObject>
#include <QPainter>

#include <cstdio>
#include <vector>

namespace {

constexpr int kPluginBenchStreams = 10;
constexpr int kPluginBenchBatches = 200;
constexpr int kPluginBenchEventsPerBatch = 250;
// Where progress crosses the frame rates: the value axis is narrowest and the lines steepest.
constexpr int kPluginBenchSteepBatch = 58;

QList<QJsonObject> pluginBenchBatch(int batch, qint64 startMs)
{
    QList<QJsonObject> events;
    events.reserve(kPluginBenchEventsPerBatch);
    for (int i = 0; i < kPluginBenchEventsPerBatch; ++i) {
        const int stream = i % kPluginBenchStreams;
        const qint64 at = startMs + qint64(batch) * 50 + i / kPluginBenchStreams * 4;
        events.append(QJsonObject{
            {QStringLiteral("event"), QStringLiteral("metrics")},
            {QStringLiteral("stream_id"), QStringLiteral("s%1").arg(stream)},
            {QStringLiteral("plugin_id"), QStringLiteral("bench")},
            {QStringLiteral("timestamp_ms"), at},
            {QStringLiteral("data"), QJsonObject{{QStringLiteral("metrics"), QJsonObject{{QStringLiteral("fps"), 24.0 + i % 7}}},
                                                 {QStringLiteral("progress_pct"), double(batch) / kPluginBenchBatches * 100}}},
        });
    }
    return events;
}

// With KAVO_BENCH_SHOTS set to a folder, the chart as the run left it, light and dark.
void pluginBenchShots(PluginDashboardViewModel* model, const QSet<QString>& ids, const QString& moment)
{
    const QString folder = qEnvironmentVariable("KAVO_BENCH_SHOTS");
    if (folder.isEmpty())
        return;
    for (const KavoAppearance look : {KavoAppearance::Light, KavoAppearance::Dark}) {
        ThemePackLoader loader;
        EffectiveAppearance effective(false);
        effective.setSystemAppearance(look);
        ThemeController controller(loader, nullptr, &effective);
        PluginStreamsChart chart(model);
        chart.resize(800, 300);
        chart.setStreamIDs(ids);
        chart.show();
        chart.redrawNow();
        QCoreApplication::processEvents();
        QImage image(chart.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(ThemeController::currentTheme().surface.canvas);
        QPainter painter(&image);
        chart.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        painter.end();
        image.save(folder + QStringLiteral("/chart-") + moment
                   + (look == KavoAppearance::Dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png")));
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    PluginDashboardViewModel model;
    QList<QJsonObject> opens;
    for (int s = 0; s < kPluginBenchStreams; ++s) {
        opens.append(QJsonObject{{QStringLiteral("event"), QStringLiteral("open")},
                                 {QStringLiteral("stream_id"), QStringLiteral("s%1").arg(s)},
                                 {QStringLiteral("plugin_id"), QStringLiteral("bench")},
                                 {QStringLiteral("title"), QStringLiteral("Job %1").arg(s)}});
    }
    model.handleEventBatch(opens);
    PluginStreamsChart chart(&model);
    chart.resize(800, 300);
    chart.show();
    QSet<QString> ids;
    for (int s = 0; s < kPluginBenchStreams; ++s)
        ids.insert(QStringLiteral("s%1").arg(s));
    chart.setStreamIDs(ids);

    QImage frame(chart.size(), QImage::Format_ARGB32_Premultiplied);
    double laidOutCpu = 0; // the posted events: the chart's layout, if any
    const auto paintFrame = [&] {
        const double before = BenchFigures::threadCpuMilliseconds();
        QCoreApplication::sendPostedEvents();
        laidOutCpu = BenchFigures::threadCpuMilliseconds() - before;
        frame.fill(Qt::transparent);
        QPainter painter(&frame);
        chart.render(&painter);
    };
    QElapsedTimer wall;
    wall.start();
    double cpu = BenchFigures::threadCpuMilliseconds();
    paintFrame();
    const BenchFigures::StepTiming shown{wall.nsecsElapsed() / 1e6, BenchFigures::threadCpuMilliseconds() - cpu};

    // Shots of a fixed moment compare across builds.
    const bool shots = qEnvironmentVariableIsSet("KAVO_BENCH_SHOTS");
    const qint64 start = shots ? qint64(1767225600000) : QDateTime::currentMSecsSinceEpoch();
    std::vector<BenchFigures::StepTiming> apply;
    std::vector<BenchFigures::StepTiming> series;
    std::vector<BenchFigures::StepTiming> painted;
    std::vector<BenchFigures::StepTiming> redraw;
    std::vector<BenchFigures::StepTiming> redrawAllThreads; // wall, and every thread's CPU
    for (int batch = 0; batch < kPluginBenchBatches; ++batch) {
        if (shots && batch == kPluginBenchSteepBatch)
            pluginBenchShots(&model, ids, QStringLiteral("steep"));
        const QList<QJsonObject> events = pluginBenchBatch(batch, start);
        wall.restart();
        cpu = BenchFigures::threadCpuMilliseconds();
        model.handleEventBatch(events);
        apply.push_back({wall.nsecsElapsed() / 1e6, BenchFigures::threadCpuMilliseconds() - cpu});
        wall.restart();
        cpu = BenchFigures::threadCpuMilliseconds();
        const double processCpu = BenchFigures::processCpuMilliseconds();
        chart.redrawNow();
        series.push_back({wall.nsecsElapsed() / 1e6, BenchFigures::threadCpuMilliseconds() - cpu});
        const double paintWall = wall.nsecsElapsed() / 1e6;
        const double paintCpu = BenchFigures::threadCpuMilliseconds();
        paintFrame();
        redraw.push_back({wall.nsecsElapsed() / 1e6, BenchFigures::threadCpuMilliseconds() - cpu});
        painted.push_back({redraw.back().wallMs - paintWall, BenchFigures::threadCpuMilliseconds() - paintCpu});
        redrawAllThreads.push_back({redraw.back().wallMs, BenchFigures::processCpuMilliseconds() - processCpu});
        if (qEnvironmentVariableIsSet("KAVO_BENCH_VERBOSE"))
            std::printf("  batch %d: rebuilt %.2f ms (cpu %.2f), painted %.2f ms (cpu %.2f, %.2f of it laying out)\n", batch,
                        series.back().wallMs, series.back().cpuMs, painted.back().wallMs, painted.back().cpuMs, laidOutCpu);
    }
    std::printf("plug-in dashboard: %d batches of %d events, %lld points kept\n", kPluginBenchBatches,
                kPluginBenchEventsPerBatch, qlonglong(model.points().size()));
    BenchFigures::printStepTimings("  chart first shown, empty", {shown}, 16);
    BenchFigures::printStepTimings("  batch applied", apply, 5);
    // In the window the rebuild and the paint run in turns of their own.
    BenchFigures::printStepTimings("  series rebuilt", series, 16);
    BenchFigures::printStepTimings("  chart painted", painted, 16);
    BenchFigures::printStepTimings("  chart redrawn (rebuild + paint)", redraw, 16);
    BenchFigures::printStepTimings("  chart redrawn, cpu of all threads", redrawAllThreads, 16);
    if (shots)
        pluginBenchShots(&model, ids, QStringLiteral("end"));
    return BenchFigures::budgets().exitStatus();
}

// The floating dashboard's two budgets. A vitals payload with 7 histories of 3,600 samples and
// 500 processes is decoded from its bytes and applied (the model and the views that follow it)
// in under 5 ms; the 1280x520 compact dashboard with a manifest of 12 tiles and four sparklines
// of 600 samples paints in under 8 ms. Reports thread CPU time, median and worst.
#include "BenchFigures.h"
#include "app/StaticBackendEndpoint.h"
#include "dashboard/CompactDashboardView.h"
#include "dashboard/DashboardManifest.h"
#include "dashboard/DashboardTilePayload.h"
#include "dashboard/DashboardViewModel.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kDashboardBenchRuns = 60;

QJsonArray dashboardBenchHistory(int samples, double base, double swing, int seed)
{
    QJsonArray values;
    for (int i = 0; i < samples; ++i)
        values.append(std::round((base + swing * std::sin((i + seed * 37) * 0.05) + (i * 7 + seed) % 13) * 10) / 10);
    return values;
}

QByteArray dashboardBenchVitals(int samples, int processes, int seed)
{
    QJsonObject history;
    const char* keys[] = {"cpu", "gpu", "memory", "net_down_kbps", "net_up_kbps", "disk_read_kbps", "disk_write_kbps"};
    int index = 0;
    for (const char* key : keys) {
        history.insert(QLatin1String(key), dashboardBenchHistory(samples, 30 + index * 10, 20, seed + index));
        ++index;
    }
    QJsonArray rows;
    for (int pid = 0; pid < processes; ++pid)
        rows.append(QJsonObject{{QStringLiteral("pid"), 1000 + pid},
                                {QStringLiteral("name"), QStringLiteral("process-%1").arg(pid)},
                                {QStringLiteral("cpu_percent"), (pid * 7 + seed) % 1000 / 10.0},
                                {QStringLiteral("memory_percent"), (pid * 3 + seed) % 400 / 10.0}});
    QJsonObject payload{{QStringLiteral("version"), 1},
                        {QStringLiteral("kind"), QStringLiteral("system_vitals")},
                        {QStringLiteral("state"), QStringLiteral("ok")},
                        {QStringLiteral("cpu_percent"), 20.0 + seed % 50},
                        {QStringLiteral("memory_percent"), 61.5},
                        {QStringLiteral("memory_used_gb"), 9.8},
                        {QStringLiteral("memory_total_gb"), 16.0},
                        {QStringLiteral("disk_percent"), 72.0},
                        {QStringLiteral("disk_used_gb"), 345.0},
                        {QStringLiteral("disk_total_gb"), 500.0},
                        {QStringLiteral("disk_free_gb"), 155.0},
                        {QStringLiteral("disk_read_kbps"), 1200.0 + seed},
                        {QStringLiteral("disk_write_kbps"), 300.0},
                        {QStringLiteral("network_down_kbps"), 850.0},
                        {QStringLiteral("network_up_kbps"), 120.0 + seed},
                        {QStringLiteral("history"), history},
                        {QStringLiteral("processes"), rows}};
    return QJsonDocument(payload).toJson(QJsonDocument::Compact);
}

QJsonObject dashboardBenchTile(const QString& kind, QJsonObject fields)
{
    fields.insert(QStringLiteral("version"), 1);
    fields.insert(QStringLiteral("kind"), kind);
    fields.insert(QStringLiteral("state"), QStringLiteral("ok"));
    return fields;
}

QList<std::pair<QString, QJsonObject>> dashboardBenchTiles()
{
    QJsonArray events, reminders, rows, news, forecast;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < 5; ++i) {
        events.append(QJsonObject{{QStringLiteral("id"), QString::number(i)},
                                  {QStringLiteral("title"), QStringLiteral("Planning meeting %1").arg(i)},
                                  {QStringLiteral("start"), now.addSecs(3600 * (i + 1)).toString(Qt::ISODate)},
                                  {QStringLiteral("calendar"), QStringLiteral("Work")},
                                  {QStringLiteral("location"), QStringLiteral("Room %1").arg(i)},
                                  {QStringLiteral("relative_until"), QStringLiteral("in %1 h").arg(i + 1)},
                                  {QStringLiteral("is_next"), i == 0}});
        reminders.append(QJsonObject{{QStringLiteral("id"), QString::number(i)},
                                     {QStringLiteral("text"), QStringLiteral("Reminder number %1").arg(i)},
                                     {QStringLiteral("urgency"), i == 1 ? QStringLiteral("high") : QStringLiteral("normal")}});
    }
    for (int i = 0; i < 8; ++i) {
        rows.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("SYM%1").arg(i)},
                                {QStringLiteral("symbol"), QStringLiteral("SYM%1").arg(i)},
                                {QStringLiteral("line"), QStringLiteral("%1.25  +0.%2%").arg(100 + i * 17).arg(i)},
                                {QStringLiteral("trend"), i % 2 ? QStringLiteral("up") : QStringLiteral("down")}});
        news.append(QJsonObject{{QStringLiteral("id"), QString::number(i)},
                                {QStringLiteral("title"), QStringLiteral("A headline of moderate length, number %1").arg(i)},
                                {QStringLiteral("url"), QStringLiteral("https://example.com/%1").arg(i)},
                                {QStringLiteral("domain"), QStringLiteral("example.com")},
                                {QStringLiteral("age_display"), QStringLiteral("%1h").arg(i + 1)}});
    }
    for (int i = 0; i < 5; ++i)
        forecast.append(QJsonObject{{QStringLiteral("label"), QStringLiteral("Day %1").arg(i)},
                                    {QStringLiteral("weather_code"), i},
                                    {QStringLiteral("high"), 20.0 + i},
                                    {QStringLiteral("low"), 11.0 + i},
                                    {QStringLiteral("precipitation_probability_max"), i * 10.0}});
    QList<std::pair<QString, QJsonObject>> tiles{
        {QStringLiteral("dash_weather"),
         dashboardBenchTile(QStringLiteral("weather"), {{QStringLiteral("temperature"), 17.4},
                                                        {QStringLiteral("unit_suffix"), QStringLiteral("°C")},
                                                        {QStringLiteral("conditions"), QStringLiteral("Partly cloudy")},
                                                        {QStringLiteral("location"), QStringLiteral("Sample City")},
                                                        {QStringLiteral("weather_code"), 2},
                                                        {QStringLiteral("forecast"), forecast}})},
        {QStringLiteral("dash_calendar"), dashboardBenchTile(QStringLiteral("calendar"), {{QStringLiteral("events"), events}})},
        {QStringLiteral("dash_reminders"), dashboardBenchTile(QStringLiteral("reminders"), {{QStringLiteral("items"), reminders}})},
        {QStringLiteral("dash_markets"), dashboardBenchTile(QStringLiteral("markets"), {{QStringLiteral("rows"), rows}})},
        {QStringLiteral("dash_news"), dashboardBenchTile(QStringLiteral("news"), {{QStringLiteral("items"), news}})},
        {QStringLiteral("dash_memory"),
         dashboardBenchTile(QStringLiteral("memory_note"), {{QStringLiteral("preview"), QStringLiteral("A remembered note.")}})},
    };
    for (int i = 0; i < 5; ++i)
        tiles.append({QStringLiteral("dash_plugin_%1").arg(i),
                      dashboardBenchTile(QStringLiteral("text"), {{QStringLiteral("text"), QStringLiteral("Plug-in tile %1").arg(i)}})});
    return tiles;
}

void dashboardBenchReport(const char* what, const std::vector<double>& figures, double budget)
{
    std::printf("  %s: median %.2f ms, worst %.2f ms (budget %.0f ms)\n", what, BenchFigures::median(figures),
                BenchFigures::worst(figures), budget);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    DashboardViewModel model;
    DashboardManifest manifest;
    const QList<std::pair<QString, QJsonObject>> tiles = dashboardBenchTiles();
    QStringList slugs{QStringLiteral("dash_system")};
    for (const auto& tile : tiles)
        slugs.append(tile.first);
    for (const QString& slug : slugs) {
        DashboardManifestTile entry;
        entry.slug = slug;
        entry.title = slug.mid(5);
        entry.url = QStringLiteral("/dashboard/tiles/") + slug;
        manifest.tiles.append(entry);
    }
    model.applyManifest(manifest);
    for (const auto& [slug, payload] : tiles)
        model.applyTilePayload(slug, *DashboardTilePayload::fromJson(payload));

    StaticBackendEndpoint endpoint(QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("token"));
    CompactDashboardView view(&model, &endpoint, nullptr);
    view.setFixedSize(1280, 520);
    view.show();
    QCoreApplication::processEvents();

    // Decode and apply: the bytes of a vitals refresh to the rebuilt hero row.
    std::vector<QByteArray> vitalsBytes;
    for (int run = 0; run < kDashboardBenchRuns; ++run)
        vitalsBytes.push_back(dashboardBenchVitals(3600, 500, run));
    std::vector<double> decodeMs, applyMs;
    for (const QByteArray& bytes : vitalsBytes) {
        const double before = BenchFigures::threadCpuMilliseconds();
        const std::optional<DashboardTilePayload> payload =
            DashboardTilePayload::fromJson(QJsonDocument::fromJson(bytes).object());
        const double decoded = BenchFigures::threadCpuMilliseconds();
        model.applyTilePayload(QStringLiteral("dash_system"), *payload);
        const double applied = BenchFigures::threadCpuMilliseconds();
        decodeMs.push_back(decoded - before);
        applyMs.push_back(applied - before);
        // The deferred deletions of the replaced views, outside the measured step.
        QCoreApplication::processEvents();
    }
    std::printf("dashboard vitals refresh: %lld bytes, 7 x 3,600 samples, 500 processes\n",
                qlonglong(vitalsBytes.front().size()));
    dashboardBenchReport("decoded", decodeMs, 5);
    dashboardBenchReport("decoded and applied", applyMs, 5);

    // Paint: 600-sample histories in the four sparklines.
    model.applyTilePayload(QStringLiteral("dash_system"),
                           *DashboardTilePayload::fromJson(QJsonDocument::fromJson(dashboardBenchVitals(600, 40, 1)).object()));
    QCoreApplication::processEvents();
    view.repaint();
    std::vector<double> paintMs;
    for (int run = 0; run < kDashboardBenchRuns; ++run) {
        const double before = BenchFigures::threadCpuMilliseconds();
        view.repaint();
        paintMs.push_back(BenchFigures::threadCpuMilliseconds() - before);
    }
    std::printf("compact dashboard %dx%d, %lld tiles in the manifest\n", view.width(), view.height(),
                qlonglong(manifest.tiles.size()));
    dashboardBenchReport("painted", paintMs, 8);
    return 0;
}

// The floating dashboard's two budgets. A vitals payload with 7 histories of 3,600 samples and
// 500 processes is decoded from its bytes and applied (the model, the views that follow it and
// the layout that causes) in under 5 ms; the compact dashboard with a manifest of 12 tiles and four
// sparklines of 600 samples, shown once in the panel a 1920x1080 screen gives it, repaints in full
// in under 8 ms; also the
// repaint after each vitals refresh, where the gauge cards changed. Reports wall and thread CPU
// time, median and worst; a step meets its budget when its median wall time and its worst CPU
// time are within it (CPU time does not grow when other processes crowd the machine), and the
// first paint of the new gauge cards, what the user waits for once, when its wall time is; the
// program exits non-zero when any budget is missed. Every step starts from the dashboard shown
// and settled: its layout run to its end and that frame painted, as the event loop leaves it
// before the first vitals come.
//
// The first paint of the new gauge cards holds cold work a process does once (glyphs of new
// sizes rasterised): beside it, the first paint of a plain Qt reference is measured in the same
// run, in a copy of this program brought to the same point (`--reference`): plain widgets at the
// cards' places with Qt's own drop shadow and the same labels in the same fonts, without the
// charts and rings. Its figure is shown as the part of the budget any Qt program would spend.
//
// `--shots DIR` also saves the dashboard as painted, light and dark, as DIR/dashboard-{light,dark}.png.
#include "BenchFigures.h"
#include "support/DashboardOkTile.h"
#include "app/StaticBackendEndpoint.h"
#include "dashboard/CompactDashboardView.h"
#include "dashboard/DashboardManifest.h"
#include "dashboard/DashboardPanelController.h"
#include "dashboard/DashboardPanelScroll.h"
#include "dashboard/DashboardTilePayload.h"
#include "dashboard/DashboardViewModel.h"
#include "dashboard/VitalsGaugeCards.h"
#include "design/EffectiveAppearance.h"
#include "design/ThemeController.h"
#include "design/ThemePackLoader.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPainterPath>
#include <QProcess>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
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

QList<std::pair<QString, QJsonObject>> dashboardBenchTiles()
{
    QJsonArray events, reminders, rows, news, forecast;
    // Whole hours tomorrow: the same texts on every run.
    const QDateTime now(QDate::currentDate().addDays(1), QTime(8, 0), Qt::UTC);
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
         dashboardOkTile(QStringLiteral("weather"), {{QStringLiteral("temperature"), 17.4},
                                                        {QStringLiteral("unit_suffix"), QStringLiteral("°C")},
                                                        {QStringLiteral("conditions"), QStringLiteral("Partly cloudy")},
                                                        {QStringLiteral("location"), QStringLiteral("Sample City")},
                                                        {QStringLiteral("weather_code"), 2},
                                                        {QStringLiteral("forecast"), forecast}})},
        {QStringLiteral("dash_calendar"), dashboardOkTile(QStringLiteral("calendar"), {{QStringLiteral("events"), events}})},
        {QStringLiteral("dash_reminders"), dashboardOkTile(QStringLiteral("reminders"), {{QStringLiteral("items"), reminders}})},
        {QStringLiteral("dash_markets"), dashboardOkTile(QStringLiteral("markets"), {{QStringLiteral("rows"), rows}})},
        {QStringLiteral("dash_news"), dashboardOkTile(QStringLiteral("news"), {{QStringLiteral("items"), news}})},
        {QStringLiteral("dash_memory"),
         dashboardOkTile(QStringLiteral("memory_note"), {{QStringLiteral("preview"), QStringLiteral("A remembered note.")}})},
    };
    for (int i = 0; i < 5; ++i)
        tiles.append({QStringLiteral("dash_plugin_%1").arg(i),
                      dashboardOkTile(QStringLiteral("text"), {{QStringLiteral("text"), QStringLiteral("Plug-in tile %1").arg(i)}})});
    return tiles;
}

using DashboardBenchTiming = BenchFigures::StepTiming;

template <typename Step> DashboardBenchTiming dashboardBenchTimed(Step step)
{
    return BenchFigures::timedStep(step);
}

// What a refresh leaves for the event loop before the next paint: layout requests and the
// deletion of replaced views (a bench has no running loop to delete them).
void dashboardBenchSettle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Counts the layout requests the application delivers.
class DashboardBenchLayoutRequests : public QObject
{
public:
    int delivered = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest)
            ++delivered;
        return false;
    }
};

// What showing the dashboard leaves for the event loop, run to its end as the loop runs it long
// before the first vitals come: a layout redone asks the widgets around it to lay out again, and
// one pass of posted events leaves what it posts for the next. Then the settled frame is painted,
// as the user sees it before the vitals.
void dashboardBenchSettleShown(QWidget& view)
{
    DashboardBenchLayoutRequests requests;
    QCoreApplication::instance()->installEventFilter(&requests);
    for (int pass = 0, before = -1; pass < 64 && requests.delivered != before; ++pass) {
        before = requests.delivered;
        QCoreApplication::processEvents();
        dashboardBenchSettle();
    }
    QCoreApplication::instance()->removeEventFilter(&requests);
    view.repaint();
}

// A card of the reference: a rounded fill and outline, painted plainly.
class DashboardBenchPlainCard : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 16, 16);
        painter.fillPath(shape, QColor(240, 240, 244, 190));
        painter.setPen(QPen(QColor(0, 0, 0, 16), 0.5));
        painter.drawPath(shape);
    }
};

// The reference for the new cards' first paint: each gauge card of `view` as a plain widget at
// its place, under Qt's own drop shadow, holding its labels (same texts and fonts), in
// `reference` (a window shown, still empty). Returns the first paint's timing.
DashboardBenchTiming dashboardBenchReferencePaint(QWidget& reference, const QWidget& view)
{
    for (const VitalsGaugeCardFrame* frame : view.findChildren<VitalsGaugeCardFrame*>()) {
        auto* card = new DashboardBenchPlainCard(&reference);
        card->setAttribute(Qt::WA_TranslucentBackground);
        card->setGeometry(QRect(frame->mapTo(&view, QPoint(0, 0)), frame->size()));
        auto* shadow = new QGraphicsDropShadowEffect(card);
        shadow->setBlurRadius(10);
        shadow->setOffset(0, 4);
        shadow->setColor(QColor(0, 0, 0, 18));
        card->setGraphicsEffect(shadow);
        for (const QLabel* label : frame->findChildren<QLabel*>()) {
            if (!label->isVisibleTo(frame))
                continue;
            auto* copy = new QLabel(label->text(), card);
            copy->setFont(label->font());
            copy->setGeometry(QRect(label->mapTo(frame, QPoint(0, 0)), label->size()));
        }
    }
    for (QWidget* child : reference.findChildren<QWidget*>())
        child->show();
    dashboardBenchSettle();
    return dashboardBenchTimed([&] { reference.repaint(); });
}

// Runs this program with `--reference` and reads the reference's first paint from its output.
std::optional<DashboardBenchTiming> dashboardBenchReferenceRun(const QString& program)
{
    QProcess child;
    child.start(program, {QStringLiteral("--reference")});
    if (!child.waitForFinished(120000) || child.exitCode() != 0)
        return std::nullopt;
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() != 3 || fields[0] != "reference")
        return std::nullopt;
    return DashboardBenchTiming{fields[1].toDouble(), fields[2].toDouble()};
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const qsizetype shotsAt = arguments.indexOf(QStringLiteral("--shots"));
    const QString shotsFolder = shotsAt > 0 ? arguments.value(shotsAt + 1) : QString();
    const bool reference = arguments.contains(QStringLiteral("--reference"));
    // Before this process paints anything, so that both start as cold.
    const std::optional<DashboardBenchTiming> referencePaint =
        reference ? std::nullopt : dashboardBenchReferenceRun(QCoreApplication::applicationFilePath());

    ThemePackLoader themeLoader;
    EffectiveAppearance appearance(false);
    appearance.setSystemAppearance(KavoAppearance::Light);
    ThemeController themes(themeLoader, nullptr, &appearance);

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
    // Shown as the panel shows it on a 1920x1080 screen: the panel's scroll area, sized by the
    // panel's own rules once the content told its height, holding the dashboard at that height.
    const QRect screen(0, 0, 1920, 1080);
    DashboardPanelScroll panel;
    auto* shown = new CompactDashboardView(&model, &endpoint, nullptr);
    CompactDashboardView& view = *shown;
    panel.setWidget(shown);
    const int inset = 2 * DashboardPanelController::kChromeInset;
    const int panelWidth = DashboardPanelController::fittedWidth(0, screen).value_or(1280) - inset;
    const auto fitPanel = [&panel, &screen, panelWidth, inset](int contentHeight) {
        panel.setContentHeight(contentHeight);
        const int height = DashboardPanelController::targetPanelHeight(
            contentHeight, DashboardPanelController::maximumPanelSize(screen).height(), screen.height());
        panel.setFixedSize(panelWidth, height - inset);
    };
    view.onPreferredHeightChange = fitPanel;
    fitPanel(view.sizeHint().height());
    panel.show();
    // The reference's window is shown empty beside the dashboard, so that its first paint later
    // is of the cards alone.
    std::optional<QWidget> referenceWindow;
    if (reference) {
        referenceWindow.emplace();
        referenceWindow->setFixedSize(panel.size());
        referenceWindow->show();
    }
    dashboardBenchSettleShown(view);

    // Decode and apply: the bytes of a vitals refresh to the updated hero row, laid out.
    std::vector<QByteArray> vitalsBytes;
    for (int run = 0; run < kDashboardBenchRuns; ++run)
        vitalsBytes.push_back(dashboardBenchVitals(3600, 500, run));
    std::vector<DashboardBenchTiming> decodeTimes, applyTimes, refreshPaintTimes;
    for (const QByteArray& bytes : vitalsBytes) {
        std::optional<DashboardTilePayload> payload;
        const DashboardBenchTiming decoded = dashboardBenchTimed([&] {
            payload = DashboardTilePayload::fromJsonBytes(bytes);
        });
        const DashboardBenchTiming applied = dashboardBenchTimed([&] {
            model.applyTilePayload(QStringLiteral("dash_system"), *payload);
            dashboardBenchSettle();
        });
        if (reference) {
            const DashboardBenchTiming paint = dashboardBenchReferencePaint(*referenceWindow, view);
            std::printf("reference %.3f %.3f\n", paint.wallMs, paint.cpuMs);
            return 0;
        }
        decodeTimes.push_back(decoded);
        applyTimes.push_back({decoded.wallMs + applied.wallMs, decoded.cpuMs + applied.cpuMs});
        // The paint that follows: the gauge cards show their new figures.
        refreshPaintTimes.push_back(dashboardBenchTimed([&] { view.repaint(); }));
    }
    std::printf("dashboard vitals refresh: %lld bytes, 7 x 3,600 samples, 500 processes\n",
                qlonglong(vitalsBytes.front().size()));
    bool ok = BenchFigures::printStepTimings("  decoded", decodeTimes, 5);
    // The same bytes through Qt's parser and values: ours should cost a fraction of it.
    std::vector<double> oursCpu, qtCpu;
    for (const QByteArray& bytes : vitalsBytes) {
        qtCpu.push_back(dashboardBenchTimed([&] {
            const QJsonDocument document = QJsonDocument::fromJson(bytes);
            (void)DashboardTilePayload::fromJson(document.object());
        }).cpuMs);
        oursCpu.push_back(dashboardBenchTimed([&] { (void)DashboardTilePayload::fromJsonBytes(bytes); }).cpuMs);
    }
    const double parserRatio = BenchFigures::median(oursCpu) / std::max(BenchFigures::median(qtCpu), 1e-9);
    std::printf("    against Qt's parser: cpu median %.2f ms, ours %.2f ms, ratio %.2f (budget 0.6)%s\n",
                BenchFigures::median(qtCpu), BenchFigures::median(oursCpu), parserRatio,
                parserRatio <= 0.6 ? "" : " OVER BUDGET");
    ok = parserRatio <= 0.6 && ok;
    ok = BenchFigures::printStepTimings("  decoded and applied", applyTimes, 5) && ok;
    // The first refresh also replaces the placeholder gauges with real cards; the rest refresh them in place.
    std::printf("    the first, which makes the gauge cards: %.2f ms (cpu %.2f)\n", applyTimes.front().wallMs,
                applyTimes.front().cpuMs);
    BenchFigures::printStepTimings("    the others", std::vector<DashboardBenchTiming>(applyTimes.begin() + 1, applyTimes.end()), 5);
    ok = BenchFigures::printStepTimings("  painted after it", refreshPaintTimes, 8) && ok;
    std::printf("    the first, of the new cards: %.2f ms (cpu %.2f)\n", refreshPaintTimes.front().wallMs,
                refreshPaintTimes.front().cpuMs);
    // The first vitals are waited for from their bytes to the new cards on screen: decoded, applied
    // and painted, held to one frame in wall time.
    const DashboardBenchTiming firstShown{applyTimes.front().wallMs + refreshPaintTimes.front().wallMs,
                                          applyTimes.front().cpuMs + refreshPaintTimes.front().cpuMs};
    std::printf("  the first vitals decoded, applied and painted: %.2f ms (cpu %.2f) (budget 8, wall)\n", firstShown.wallMs,
                firstShown.cpuMs);
    ok = BenchFigures::budgets().checkAtMost(firstShown.wallMs, 8, "the first vitals decoded, applied and painted") && ok;
    if (referencePaint)
        std::printf("      a plain Qt reference's first paint of the same cards' shadows and labels: %.2f ms (cpu %.2f), "
                    "cpu ratio %.2f\n",
                    referencePaint->wallMs, referencePaint->cpuMs,
                    refreshPaintTimes.front().cpuMs / std::max(referencePaint->cpuMs, 1e-9));
    else
        std::printf("      the plain Qt reference did not run\n");
    BenchFigures::printStepTimings("    the others", std::vector<DashboardBenchTiming>(refreshPaintTimes.begin() + 1, refreshPaintTimes.end()), 8);

    // Paint: 600-sample histories in the four sparklines; a full repaint of the dashboard as shown.
    model.applyTilePayload(QStringLiteral("dash_system"),
                           *DashboardTilePayload::fromJson(QJsonDocument::fromJson(dashboardBenchVitals(600, 40, 1)).object()));
    dashboardBenchSettle();
    view.repaint();
    std::vector<DashboardBenchTiming> paintTimes;
    for (int run = 0; run < kDashboardBenchRuns; ++run)
        paintTimes.push_back(dashboardBenchTimed([&] { view.repaint(); }));
    std::printf("compact dashboard %dx%d in a panel %dx%d, %lld tiles in the manifest\n", view.width(), view.height(),
                panel.width(), panel.height(),
                qlonglong(manifest.tiles.size()));
    ok = BenchFigures::printStepTimings("  painted", paintTimes, 8) && ok;

    if (!shotsFolder.isEmpty()) {
        QDir().mkpath(shotsFolder);
        for (KavoAppearance look : {KavoAppearance::Light, KavoAppearance::Dark}) {
            appearance.setSystemAppearance(look);
            // The theme follows the appearance a turn later.
            QCoreApplication::processEvents();
            dashboardBenchSettle();
            view.repaint();
            const QString name = look == KavoAppearance::Dark ? QStringLiteral("dark") : QStringLiteral("light");
            panel.grab().save(shotsFolder + QStringLiteral("/dashboard-") + name + QStringLiteral(".png"));
        }
    }
    return ok && BenchFigures::budgets().exitStatus() == 0 ? 0 : 1;
}

#include "app/BackendState.h"
#include "app/StaticBackendEndpoint.h"
#include "dashboard/CompactDashboardView.h"
#include "dashboard/DashboardBentoHeroRow.h"
#include "dashboard/DashboardManifest.h"
#include "dashboard/DashboardViewModel.h"
#include "dashboard/DashboardWeatherHeroCard.h"
#include "dashboard/VitalsGaugeCards.h"
#include "dashboard/VitalsProcessPopover.h"
#include "dashboard/VitalsSparkline.h"
#include "design/ThemeLookup.h"
#include "platform/AccessibleFocusHold.h"
#include "support/AccessibilityEar.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/TestImages.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

std::optional<double> heroNumber(double value)
{
    return value;
}

DashboardTilePayload heroWeatherPayload(const QByteArray& json)
{
    const std::optional<DashboardTilePayload> payload = DashboardTilePayload::fromJson(QJsonDocument::fromJson(json).object());
    return payload.value_or(DashboardTilePayload());
}

QStringList heroLabelTexts(const QWidget* widget)
{
    QStringList texts;
    for (const QLabel* label : widget->findChildren<QLabel*>()) {
        if (!label->text().isEmpty())
            texts << label->text();
    }
    return texts;
}

QImage heroShot(QWidget* widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(ThemeLookup::currentTheme().surface.canvas);
    QPainter painter(&image);
    widget->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

const QByteArray kHeroFullWeather =
    "{\"kind\":\"weather\",\"state\":\"ok\",\"location\":\"Lisbon\",\"temperature\":21.5,\"unit_suffix\":\"°F\","
    "\"conditions\":\"Light rain\",\"weather_code\":61,\"forecast\":["
    "{\"label\":\"Mon\",\"weather_code\":61,\"high\":24.6,\"low\":13.4,\"precipitation_probability_max\":80},"
    "{\"label\":\"Tue\",\"weather_code\":0,\"high\":26,\"low\":15},"
    "{\"label\":\"Wed\",\"weather_code\":3,\"high\":22,\"low\":14,\"precipitation_probability_max\":10},"
    "{\"label\":\"Thu\",\"weather_code\":71,\"high\":2,\"low\":-3,\"precipitation_probability_max\":60},"
    "{\"label\":\"Fri\",\"weather_code\":95,\"high\":19,\"low\":12,\"precipitation_probability_max\":90},"
    "{\"label\":\"Sat\",\"weather_code\":45,\"high\":18,\"low\":11},"
    "{\"label\":\"Sun\",\"weather_code\":1,\"high\":20,\"low\":12},"
    "{\"label\":\"Mon\",\"weather_code\":2,\"high\":20,\"low\":12}]}";

// Vitals without histories whose figures are all short (`small`) or all long.
DashboardTilePayload heroVitals(bool small)
{
    const double figure = small ? 1 : 100;
    const QJsonObject payload{{QStringLiteral("kind"), QStringLiteral("system_vitals")},
                              {QStringLiteral("state"), QStringLiteral("ok")},
                              {QStringLiteral("cpu_percent"), figure},
                              {QStringLiteral("gpu_percent"), figure},
                              {QStringLiteral("memory_percent"), figure},
                              {QStringLiteral("memory_used_gb"), small ? 0.5 : 123.4},
                              {QStringLiteral("memory_total_gb"), small ? 1.0 : 128.0},
                              {QStringLiteral("disk_percent"), figure},
                              {QStringLiteral("disk_used_gb"), small ? 1.0 : 1900.0},
                              {QStringLiteral("disk_total_gb"), small ? 2.0 : 2000.0},
                              {QStringLiteral("disk_read_kbps"), small ? 0.0 : 987654.0},
                              {QStringLiteral("disk_write_kbps"), small ? 0.0 : 876543.0},
                              {QStringLiteral("network_down_kbps"), small ? 0.0 : 765432.0},
                              {QStringLiteral("network_up_kbps"), small ? 0.0 : 654321.0}};
    return *DashboardTilePayload::fromJson(payload);
}

// The model holding only the vitals tile, showing `vitals`.
void showHeroVitals(DashboardViewModel& model, const DashboardTilePayload& vitals)
{
    DashboardManifest manifest;
    DashboardManifestTile tile;
    tile.slug = QStringLiteral("dash_system");
    tile.url = QStringLiteral("/dashboard/tiles/dash_system");
    manifest.tiles.append(tile);
    model.applyManifest(manifest);
    model.applyTilePayload(QStringLiteral("dash_system"), vitals);
}

} // namespace

// The vitals hero row, its gauge cards, sparklines and processes popover, and the weather card.
class TestDashboardHeroRow : public QObject
{
    Q_OBJECT

private slots:
    void weatherCodesChooseSymbolAndCondition_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<int>("condition");
        QTest::addColumn<QString>("label");
        const auto row = [](const char* name, int code, bool present, const char* symbol, DashboardWeatherCondition condition,
                            const char* label) {
            QTest::newRow(name) << code << present << QString::fromLatin1(symbol) << int(condition) << QString::fromLatin1(label);
        };
        row("absent", 0, false, "cloud.sun.fill", DashboardWeatherCondition::PartlyCloudy, "Weather");
        row("0", 0, true, "sun.max.fill", DashboardWeatherCondition::Clear, "Weather code 0");
        row("1", 1, true, "sun.max", DashboardWeatherCondition::MainlyClear, "Weather code 1");
        row("2", 2, true, "cloud.sun.fill", DashboardWeatherCondition::PartlyCloudy, "Weather code 2");
        row("4", 4, true, "cloud.sun.fill", DashboardWeatherCondition::PartlyCloudy, "Weather code 4");
        row("100", 100, true, "cloud.sun.fill", DashboardWeatherCondition::PartlyCloudy, "Weather code 100");
        row("-1", -1, true, "cloud.sun.fill", DashboardWeatherCondition::PartlyCloudy, "Weather code -1");
        row("3", 3, true, "cloud.fill", DashboardWeatherCondition::Overcast, "Weather code 3");
        row("48", 48, true, "cloud.fog.fill", DashboardWeatherCondition::Fog, "Weather code 48");
        row("53", 53, true, "cloud.drizzle.fill", DashboardWeatherCondition::Rain, "Weather code 53");
        row("56", 56, true, "cloud.sleet.fill", DashboardWeatherCondition::Rain, "Weather code 56");
        row("66", 66, true, "cloud.sleet.fill", DashboardWeatherCondition::Rain, "Weather code 66");
        row("61", 61, true, "cloud.rain.fill", DashboardWeatherCondition::Rain, "Weather code 61");
        row("82", 82, true, "cloud.heavyrain.fill", DashboardWeatherCondition::Rain, "Weather code 82");
        row("85", 85, true, "cloud.snow.fill", DashboardWeatherCondition::Snow, "Weather code 85");
        row("99", 99, true, "cloud.bolt.rain.fill", DashboardWeatherCondition::Thunderstorm, "Weather code 99");
    }

    void weatherCodesChooseSymbolAndCondition()
    {
        QFETCH(int, code);
        QFETCH(bool, present);
        QFETCH(QString, symbol);
        QFETCH(int, condition);
        QFETCH(QString, label);
        const std::optional<qint64> value = present ? std::optional<qint64>(code) : std::nullopt;
        QCOMPARE(DashboardWeatherIcon::symbolName(value), symbol);
        QCOMPARE(int(dashboardWeatherCondition(value)), condition);
        QCOMPARE(DashboardWeatherIcon::accessibilityText(value), label);
    }

    void weatherPaletteTextColour()
    {
        const DashboardWeatherPalette snowLight = DashboardWeatherPalette::of(DashboardWeatherCondition::Snow, KavoAppearance::Light);
        QCOMPARE(snowLight.text, QColor::fromRgbF(0.18f, 0.26f, 0.38f));
        for (auto condition : {DashboardWeatherCondition::Clear, DashboardWeatherCondition::Rain, DashboardWeatherCondition::Fog,
                               DashboardWeatherCondition::Thunderstorm}) {
            QCOMPARE(DashboardWeatherPalette::of(condition, KavoAppearance::Light).text, QColor(Qt::white));
            QCOMPARE(DashboardWeatherPalette::of(condition, KavoAppearance::Dark).text, QColor(Qt::white));
        }
        QCOMPARE(DashboardWeatherPalette::of(DashboardWeatherCondition::Snow, KavoAppearance::Dark).text, QColor(Qt::white));
        QVERIFY(!DashboardWeatherPalette::of(DashboardWeatherCondition::Overcast, KavoAppearance::Dark).glow);
        QVERIFY(DashboardWeatherPalette::of(DashboardWeatherCondition::Clear, KavoAppearance::Dark).glow);
    }

    void weatherTexts()
    {
        QCOMPARE(DashboardWeatherHeroCard::temperatureText(21.5, QStringLiteral("°F")), QStringLiteral("22°F"));
        QCOMPARE(DashboardWeatherHeroCard::temperatureText(21.5, std::nullopt), QStringLiteral("22°"));
        QCOMPARE(DashboardWeatherHeroCard::temperatureText(-0.5, std::nullopt), QStringLiteral("-1°"));
        QCOMPARE(DashboardWeatherHeroCard::temperatureText(2.49, std::nullopt), QStringLiteral("2°"));
        QCOMPARE(DashboardWeatherHeroCard::temperatureText(std::numeric_limits<double>::infinity(), std::nullopt),
                 QStringLiteral("\u2014"));
        const DashboardTilePayload full = heroWeatherPayload(kHeroFullWeather);
        QCOMPARE(DashboardWeatherHeroCard::highLowText(full), QStringLiteral("H 25°  L 13°"));
        const DashboardTilePayload noLow =
            heroWeatherPayload("{\"kind\":\"weather\",\"state\":\"ok\",\"forecast\":[{\"label\":\"Mon\",\"high\":3}]}");
        QVERIFY(!DashboardWeatherHeroCard::highLowText(noLow));
    }

    void weatherFaceFollowsTheInputs_data()
    {
        QTest::addColumn<bool>("loading");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<int>("face");
        const QByteArray ok = "{\"kind\":\"weather\",\"state\":\"ok\",\"temperature\":3}";
        QTest::newRow("loading wins") << true << "Offline" << ok << int(DashboardWeatherHeroCard::Face::Loading);
        QTest::newRow("error over payload") << false << "Offline" << ok << int(DashboardWeatherHeroCard::Face::Error);
        QTest::newRow("empty error shows payload") << false << "" << ok << int(DashboardWeatherHeroCard::Face::Full);
        QTest::newRow("nothing yet") << false << "" << QByteArray() << int(DashboardWeatherHeroCard::Face::Loading);
        QTest::newRow("empty state") << false << "" << QByteArray("{\"kind\":\"weather\",\"state\":\"empty\"}")
                                     << int(DashboardWeatherHeroCard::Face::Empty);
        QTest::newRow("needs permission is full")
            << false << "" << QByteArray("{\"kind\":\"weather\",\"state\":\"needs_permission\",\"summary\":\"s\"}")
            << int(DashboardWeatherHeroCard::Face::Full);
    }

    void weatherFaceFollowsTheInputs()
    {
        QFETCH(bool, loading);
        QFETCH(QString, error);
        QFETCH(QByteArray, payload);
        QFETCH(int, face);
        DashboardWeatherHeroCard::Inputs inputs;
        inputs.isLoading = loading;
        inputs.errorMessage = error.isNull() ? std::nullopt : std::optional<QString>(error);
        if (!payload.isEmpty())
            inputs.payload = heroWeatherPayload(payload);
        QCOMPARE(int(DashboardWeatherHeroCard::faceFor(inputs)), face);
    }

    void weatherCardContent()
    {
        DashboardWeatherHeroCard::Inputs inputs;
        inputs.payload = heroWeatherPayload(kHeroFullWeather);
        int retries = 0;
        inputs.onRetry = [&retries] { ++retries; };
        DashboardWeatherHeroCard card(inputs);
        QCOMPARE(card.findChildren<QWidget*>(QStringLiteral("WeatherForecastDay")).size(), 7);
        QCOMPARE(card.findChild<QLabel*>(QStringLiteral("WeatherTemperature"))->text(), QStringLiteral("22°F"));
        QCOMPARE(card.findChild<QLabel*>(QStringLiteral("WeatherHighLow"))->text(), QStringLiteral("H 25°  L 13°"));
        const QList<QLabel*> chances = card.findChildren<QLabel*>(QStringLiteral("WeatherPrecipitation"));
        QCOMPARE(chances.first()->text(), QStringLiteral("80%"));
        QCOMPARE(chances.at(1)->text(), QStringLiteral("0%"));
        std::unique_ptr<QMenu> menu(card.makeContextMenu(nullptr));
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("Refresh"));
        menu->actions().first()->trigger();
        QCOMPARE(retries, 1);

        DashboardWeatherHeroCard::Inputs bare;
        bare.payload = heroWeatherPayload("{\"kind\":\"weather\",\"state\":\"error\",\"summary\":\"Sample\"}");
        DashboardWeatherHeroCard fallback(bare);
        QVERIFY(!fallback.findChild<QLabel*>(QStringLiteral("WeatherTemperature")));
        QCOMPARE(fallback.findChild<QLabel*>(QStringLiteral("WeatherConditions"))->text(), QStringLiteral("Sample"));
        std::unique_ptr<QMenu> none(fallback.makeContextMenu(nullptr));
        QVERIFY(none->isEmpty());

        DashboardWeatherHeroCard::Inputs empty;
        empty.payload = heroWeatherPayload("{\"kind\":\"weather\",\"state\":\"empty\"}");
        DashboardWeatherHeroCard ask(empty);
        QVERIFY(heroLabelTexts(&ask).contains(QStringLiteral("Set your location to see weather here.")));
        QVERIFY(ask.findChildren<QPushButton*>().isEmpty());
    }

    void weatherFacesRender_data()
    {
        addAppearanceRows();
    }

    void weatherFacesRender()
    {
        const RowAppearance appearance;
        QWidget host;
        auto* column = new QVBoxLayout(&host);
        column->setSpacing(12);
        host.setFixedWidth(420);
        const auto add = [&](DashboardWeatherHeroCard::Inputs inputs) {
            inputs.minHeight = 168;
            inputs.onEditLocation = [] {};
            inputs.onRetry = [] {};
            column->addWidget(new DashboardWeatherHeroCard(std::move(inputs), &host));
        };
        DashboardWeatherHeroCard::Inputs full;
        full.payload = heroWeatherPayload(kHeroFullWeather);
        add(full);
        DashboardWeatherHeroCard::Inputs snow;
        snow.payload = heroWeatherPayload("{\"kind\":\"weather\",\"state\":\"ok\",\"location\":\"Oslo\",\"temperature\":-4,"
                                          "\"conditions\":\"Snow\",\"weather_code\":73,\"forecast\":[{\"label\":\"Mon\","
                                          "\"weather_code\":73,\"high\":-1,\"low\":-6}]}");
        add(snow);
        DashboardWeatherHeroCard::Inputs clear;
        clear.payload = heroWeatherPayload("{\"kind\":\"weather\",\"state\":\"ok\",\"temperature\":29,\"weather_code\":0,"
                                           "\"summary\":\"Sunny all day\"}");
        add(clear);
        DashboardWeatherHeroCard::Inputs error;
        error.errorMessage = QStringLiteral("The weather service did not answer.");
        add(error);
        DashboardWeatherHeroCard::Inputs empty;
        empty.payload = heroWeatherPayload("{\"kind\":\"weather\",\"state\":\"empty\"}");
        add(empty);
        add(DashboardWeatherHeroCard::Inputs());
        host.adjustSize();
        QVERIFY(heroShot(&host).save(shotPath(QStringLiteral("dashboard-weather-") + appearance.suffix())));
    }

    void sparklineScaleAndPath()
    {
        QCOMPARE(vitalsSparklineValueRange({{5, 10}}), std::make_pair(0.0, 10.0));
        QCOMPARE(vitalsSparklineValueRange({{-4, 2}, {1000}}), std::make_pair(-4.0, 1000.0));
        QCOMPARE(vitalsSparklineValueRange({{}}), std::make_pair(0.0, 1.0));
        const QRectF plot(0, 0, 100, 20);
        QVERIFY(vitalsSparklinePath({}, plot, 0, {0, 1}).isEmpty());
        QVERIFY(vitalsSparklinePath({3}, plot, 1, {0, 3}).isEmpty());
        // Index i sits at the same x in both series; the shorter one ends early.
        const QPainterPath shorter = vitalsSparklinePath({0, 10}, plot, 5, {0, 10});
        QCOMPARE(shorter.currentPosition(), QPointF(25, 0));
        const QPainterPath longer = vitalsSparklinePath({0, 5, 10, 5, 0}, plot, 5, {0, 10});
        QCOMPARE(longer.currentPosition(), QPointF(100, 20));
        QCOMPARE(longer.elementAt(0).x, 0.0);
    }

    // A line of far more samples than pixel columns is drawn through each device column's
    // extremes only: next to the smoothed line through every sample, no pixel inked in one is
    // blank in the other, and a smooth history differs by at most 96 of 255 in any pixel's coverage. Over a noisy
    // history (each sample jumping several pixels) the whole line crosses a column many times and
    // inks it more fully than one pass through its extremes: some pixels there differ in shape.
    void denseSparklinesLookLikeTheirWholeLine_data()
    {
        QTest::addColumn<bool>("noisy");
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<double>("shapeShare");
        QTest::newRow("smooth, scale 1") << false << 1.0 << 0.0;
        QTest::newRow("smooth, scale 2") << false << 2.0 << 0.0;
        QTest::newRow("noisy, scale 1") << true << 1.0 << 0.1;
        QTest::newRow("noisy, scale 2") << true << 2.0 << 0.1;
    }
    void denseSparklinesLookLikeTheirWholeLine()
    {
        QFETCH(bool, noisy);
        QFETCH(qreal, scale);
        QFETCH(double, shapeShare);
        QList<double> samples;
        for (int i = 0; i < 3600; ++i)
            samples.append(noisy ? 30 + 20 * std::sin(i * 0.05) + (i * 7) % 13 : 30 + 20 * std::sin(i * 0.01));
        const QColor tint(40, 120, 220);
        const QSize size(240, 32);
        QImage whole = transparentImage(size, scale);
        {
            QPainter painter(&whole);
            painter.setRenderHint(QPainter::Antialiasing);
            QPen pen(tint, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
            pen.setMiterLimit(10);
            painter.setPen(pen);
            const QRectF plot = vitalsSparklinePlotRect(size);
            QVERIFY(vitalsSparklineIsDense(samples.size(), plot));
            painter.drawPath(vitalsSparklinePath(samples, plot, samples.size(), vitalsSparklineValueRange({samples})));
        }
        VitalsDualSparkline chart(samples, {}, tint, tint);
        chart.resize(size);
        QImage drawn = transparentImage(size, scale);
        {
            QPainter painter(&drawn);
            chart.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        }
        int inked = 0, shape = 0, worst = 0;
        for (int y = 0; y < whole.height(); ++y) {
            for (int x = 0; x < whole.width(); ++x) {
                const int a = qAlpha(whole.pixel(x, y));
                const int b = qAlpha(drawn.pixel(x, y));
                inked += a >= 128;
                // Inked (at least half) in one, blank (under an eighth) in the other.
                if ((a >= 128 && b < 32) || (b >= 128 && a < 32))
                    ++shape;
                else
                    worst = std::max(worst, std::abs(a - b));
            }
        }
        QVERIFY(inked > 0);
        QVERIFY2(shape <= shapeShare * inked, qPrintable(QStringLiteral("%1 of %2 inked pixels").arg(shape).arg(inked)));
        if (!noisy)
            QVERIFY2(worst <= 96, qPrintable(QString::number(worst)));
    }

    void gaugeFiguresAndTexts()
    {
        QCOMPARE(VitalsRingGauge::arcFraction(heroNumber(45.5)), 0.455);
        QCOMPARE(VitalsRingGauge::arcFraction(heroNumber(-0.5)), 0.0);
        QCOMPARE(VitalsRingGauge::arcFraction(heroNumber(120)), 1.0);
        QCOMPARE(VitalsRingGauge::arcFraction(std::nullopt), 0.0);
        QCOMPARE(DiskVitalsGaugeCard::freeSpaceText(400.0, 500.0, std::nullopt), QStringLiteral("100.00 GB available"));
        QCOMPARE(DiskVitalsGaugeCard::freeSpaceText(600.0, 500.0, std::nullopt), QStringLiteral("0.00 GB available"));
        QCOMPARE(DiskVitalsGaugeCard::freeSpaceText(std::nullopt, 500.0, 12.345), QStringLiteral("12.35 GB available"));
        QVERIFY(!DiskVitalsGaugeCard::freeSpaceText(std::nullopt, 500.0, std::nullopt));
        QCOMPARE(DiskVitalsGaugeCard::accessibilityText(heroNumber(80), std::nullopt), QStringLiteral("Disk 80% used, unknown available"));
        QCOMPARE(ComputeVitalsGaugeCard::accessibilityText(heroNumber(45.5), std::nullopt), QStringLiteral("CPU 46%, GPU —"));
        QCOMPARE(NetworkVitalsGaugeCard::accessibilityText(heroNumber(1023.5), heroNumber(1536)),
                 QStringLiteral("Network down 1024 kB/s, up 1.5 MB/s"));
        QVERIFY(!ComputeVitalsGaugeCard::isHot(heroNumber(69.9), heroNumber(84.9)));
        QVERIFY(ComputeVitalsGaugeCard::isHot(heroNumber(70), std::nullopt));
        QVERIFY(ComputeVitalsGaugeCard::isHot(std::nullopt, heroNumber(85)));
        QCOMPARE(VitalsGaugeMetrics::of(VitalsGaugeStyle::Compact).cardHeight, 128);
        QCOMPARE(VitalsGaugeMetrics::of(VitalsGaugeStyle::Standard).cardHeight, 148);
    }

    void gaugeCardsShowTheirParts()
    {
        ComputeVitalsGaugeCard::Inputs compute;
        compute.cpuPercent = 45.5;
        compute.cpuTint = Qt::green;
        compute.gpuTint = Qt::blue;
        compute.gpuHistory = QList<double>{1, 2, 3};
        ComputeVitalsGaugeCard noGpu(compute);
        QVERIFY(!heroLabelTexts(&noGpu).contains(QStringLiteral("GPU")));
        QVERIFY(heroLabelTexts(&noGpu).contains(QStringLiteral("CPU 46%")));
        QVERIFY(noGpu.findChild<VitalsDualSparkline*>());
        QVERIFY(!noGpu.isTappable());

        compute.gpuHistory = QList<double>{1};
        compute.cpuHistory = QList<double>{1};
        int taps = 0;
        compute.onTap = [&taps] { ++taps; };
        ComputeVitalsGaugeCard spacer(compute);
        QVERIFY(!spacer.findChild<VitalsDualSparkline*>());
        spacer.resize(300, spacer.height());
        QTest::mouseClick(&spacer, Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(taps, 1);

        DiskVitalsGaugeCard::Inputs disk;
        disk.usedGB = 400;
        disk.totalGB = 500;
        DiskVitalsGaugeCard diskCard(disk);
        QCOMPARE(diskCard.findChild<QLabel*>(QStringLiteral("DiskFreeSpace"))->text(), QStringLiteral("100.00 GB available"));
        QCOMPARE(diskCard.findChild<QLabel*>(QStringLiteral("DiskTotal"))->text(), QStringLiteral("500 GB total"));

        NetworkVitalsGaugeCard::Inputs network;
        NetworkVitalsGaugeCard networkCard(network);
        QVERIFY(!networkCard.isTappable());
    }

    void processPopoverLists_data()
    {
        addAppearanceRows();
    }

    void processPopoverLists()
    {
        const RowAppearance appearance;
        DashboardSystemVitals vitals;
        QCOMPARE(heroLabelTexts(std::make_unique<VitalsProcessPopover>(vitals).get()),
                 QStringList({QStringLiteral("Top processes"), QStringLiteral("No process data.")}));
        vitals.diskUsedGB = 400;
        vitals.diskTotalGB = 500;
        vitals.memoryUsedGB = 15.6;
        QCOMPARE(VitalsProcessPopover::diskLine(vitals), QStringLiteral("Disk 400 / 500 GB"));
        QVERIFY(!VitalsProcessPopover::ramLine(vitals));
        vitals.memoryTotalGB = 32;
        QCOMPARE(VitalsProcessPopover::ramLine(vitals), QStringLiteral("RAM 16 / 32 GB"));
        QCOMPARE(VitalsProcessPopover::cpuShareText(12.34), QStringLiteral("12.3% CPU"));
        QCOMPARE(VitalsProcessPopover::memoryShareText(std::nullopt), QStringLiteral("0.0% RAM"));
        vitals.processes = QList<DashboardProcessRow>{{10, QStringLiteral("backup-daemon-with-a-rather-long-name"), 2.0, 30.0},
                                                       {11, QStringLiteral("kavo"), 40.0, 3.0}};
        VitalsProcessPopover popover(vitals);
        const QList<QLabel*> names = popover.findChildren<QLabel*>(QStringLiteral("ProcessName"));
        QCOMPARE(names.size(), 2);
        QCOMPARE(names.first()->text(), QStringLiteral("backup-daemon-with-a-rather-long-name"));
        QVERIFY(popover.minimumWidth() >= 280);
        popover.adjustSize();
        QVERIFY(heroShot(&popover).save(shotPath(QStringLiteral("dashboard-processes-") + appearance.suffix())));
    }

    // Space on a gauge opens the top processes with the keys in them, heard by their name, and
    // they follow the figures' refreshes in place; Escape closes them and gives the keys back to
    // the gauge, heard again.
    void aGaugeOpensTheProcessesHeardAndEscapeReturns_data()
    {
        QTest::addColumn<int>("gauge");
        QTest::newRow("CPU") << 0;
        QTest::newRow("RAM") << 1;
        QTest::newRow("Disk") << 2;
    }
    void aGaugeOpensTheProcessesHeardAndEscapeReturns()
    {
        QFETCH(int, gauge);
        DashboardViewModel model;
        showHeroVitals(model, heroVitals(true));
        QWidget host;
        auto* column = new QVBoxLayout(&host);
        column->setSizeConstraint(QLayout::SetNoConstraint);
        DashboardBentoHeroRow::Options options;
        options.isWide = true;
        options.showWeather = false;
        auto* row = new DashboardBentoHeroRow(&model, options, &host);
        column->addWidget(row);
        host.resize(420, host.sizeHint().height());
        host.show();
        host.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&host));
        QList<VitalsGaugeCardFrame*> cards = row->vitalsBlock()->findChildren<VitalsGaugeCardFrame*>();
        std::sort(cards.begin(), cards.end(), [row](QWidget* a, QWidget* b) {
            const QPoint first = a->mapTo(row, QPoint(0, 0));
            const QPoint second = b->mapTo(row, QPoint(0, 0));
            return std::pair(first.y(), first.x()) < std::pair(second.y(), second.x());
        });
        VitalsGaugeCardFrame* card = cards.value(gauge);
        QVERIFY(card && card->isTappable());
        card->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(card->hasFocus());
        AccessibilityEar ear;
        QTRY_VERIFY(!AccessibleFocusHold::isHeld());
        QTest::keyClick(card, Qt::Key_Space);
        QTRY_VERIFY(row->processPopover() && row->processPopover()->isVisible());
        const QPointer<QWidget> popover = row->processPopover();
        QTRY_VERIFY(popover->hasFocus());
        QStringList heard;
        for (const AccessibilityEar::Heard& each : ear.ofType(QAccessible::Focus))
            heard << each.name;
        QCOMPARE(heard, QStringList{QStringLiteral("Top processes")});
        // A refresh of the figures while they are open keeps them open with the keys, unheard.
        DashboardTilePayload fresher = heroVitals(true);
        fresher.systemVitals->cpuPercent = 2;
        fresher.systemVitals->memoryPercent = 2;
        fresher.systemVitals->diskPercent = 2;
        ear.clear();
        model.applyTilePayload(QStringLiteral("dash_system"), fresher);
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(card);
        QVERIFY(element);
        QTRY_VERIFY2(element->text(QAccessible::Name).contains(QStringLiteral("2%")), qPrintable(element->text(QAccessible::Name)));
        QVERIFY(popover && popover->isVisible() && popover->hasFocus());
        QVERIFY(ear.ofType(QAccessible::Focus).isEmpty());
        QTest::keyClick(popover, Qt::Key_Escape);
        QTRY_VERIFY(!popover || !popover->isVisible());
        QTRY_VERIFY(card->hasFocus());
        heard.clear();
        for (const AccessibilityEar::Heard& each : ear.ofType(QAccessible::Focus))
            heard << each.name;
        QCOMPARE(heard, QStringList{element->text(QAccessible::Name)});
    }

    void gaugeCardsKeepTheirWidthsAsFiguresChange_data()
    {
        QTest::addColumn<bool>("wide");
        QTest::addColumn<int>("width");
        // Room for two of the widest cards side by side (a narrower block lays them one above
        // the other rather than cut a figure).
        QTest::newRow("grid") << true << 520;
        // As the dashboard's vitals column holds it: as wide as the cards asked at their widest.
        QTest::newRow("grid at its own width") << true << 0;
        QTest::newRow("row") << false << 760;
    }

    // A refresh with longer or shorter figures moves no card's edge.
    void gaugeCardsKeepTheirWidthsAsFiguresChange()
    {
        QFETCH(bool, wide);
        QFETCH(int, width);
        DashboardViewModel model;
        showHeroVitals(model, heroVitals(width != 0));
        QWidget host;
        auto* column = new QVBoxLayout(&host);
        DashboardBentoHeroRow::Options options;
        options.isWide = wide;
        options.showWeather = false;
        auto* row = new DashboardBentoHeroRow(&model, options, &host);
        column->addWidget(row);
        host.setFixedWidth(width != 0 ? width : host.sizeHint().width());
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QVERIFY(!row->showsVitalsPlaceholders());
        const auto geometries = [row] {
            QList<QRect> rects;
            for (VitalsGaugeCardFrame* card : row->vitalsBlock()->findChildren<VitalsGaugeCardFrame*>())
                rects << QRect(card->mapTo(row, QPoint(0, 0)), card->size());
            return rects;
        };
        const QList<QRect> first = geometries();
        QCOMPARE(first.size(), 4);
        for (bool small : {false, true, false}) {
            model.applyTilePayload(QStringLiteral("dash_system"), heroVitals(small));
            QCoreApplication::sendPostedEvents();
            QApplication::processEvents();
            QCOMPARE(geometries(), first);
        }
        QVERIFY(std::abs(first[0].width() - first[1].width()) <= 1);
        if (wide)
            QCOMPARE(row->vitalsColumns(), 2);
    }

    void heroRowFollowsTheModel_data()
    {
        addAppearanceRows();
    }

    void heroRowFollowsTheModel()
    {
        const RowAppearance appearance;
        StandinBackend backend;
        QVERIFY2(backend.start(), qPrintable(backend.standardError()));
        DashboardViewModel model;
        QWidget host;
        host.setFixedWidth(760);
        auto* column = new QVBoxLayout(&host);
        DashboardBentoHeroRow::Options wideOptions;
        wideOptions.isWide = true;
        auto* wide = new DashboardBentoHeroRow(&model, wideOptions, &host);
        DashboardBentoHeroRow::Options narrowOptions;
        auto* narrow = new DashboardBentoHeroRow(&model, narrowOptions, &host);
        column->addWidget(wide);
        column->addWidget(narrow);
        QVERIFY(wide->showsVitalsPlaceholders());
        QCOMPARE(wide->weatherCard()->minimumHeight(), 268);
        QCOMPARE(narrow->weatherCard()->minimumHeight(), 148);
        QCOMPARE(wide->weatherCard()->face(), DashboardWeatherHeroCard::Face::Loading);
        host.adjustSize();
        QVERIFY(heroShot(&host).save(shotPath(QStringLiteral("dashboard-hero-placeholders-") + appearance.suffix())));
        // Placeholders open nothing.
        for (VitalsGaugeCardFrame* card : wide->vitalsBlock()->findChildren<VitalsGaugeCardFrame*>()) {
            QVERIFY(card->isRedacted());
            QVERIFY(!card->isTappable());
        }

        StaticBackendEndpoint endpoint(backend.baseUrl(), backend.token());
        endpoint.setState(BackendState::ready());
        model.bindBackend(&endpoint);
        QTRY_VERIFY_WITH_TIMEOUT(!wide->showsVitalsPlaceholders()
                                     && wide->weatherCard()->face() == DashboardWeatherHeroCard::Face::Full,
                                 20000);
        const QList<VitalsGaugeCardFrame*> cards = wide->vitalsBlock()->findChildren<VitalsGaugeCardFrame*>();
        QCOMPARE(cards.size(), 4);
        QCOMPARE(std::count_if(cards.begin(), cards.end(), [](VitalsGaugeCardFrame* card) { return card->isTappable(); }), 3);
        QVERIFY(wide->vitalsBlock()->findChild<VitalsGaugeCard*>());
        QCOMPARE(wide->vitalsBlock()->toolTip(), QStringLiteral("Click a gauge for top processes"));
        wide->showProcesses();
        QTRY_VERIFY(wide->processPopover() && wide->processPopover()->findChild<VitalsProcessPopover*>());
        wide->processPopover()->close();
        host.adjustSize();
        QVERIFY(heroShot(&host).save(shotPath(QStringLiteral("dashboard-hero-") + appearance.suffix())));

        DashboardBentoHeroRow::Options none;
        none.showVitals = false;
        none.showWeather = false;
        DashboardBentoHeroRow nothing(&model, none);
        QCOMPARE(nothing.sizeHint().height() <= 0 || nothing.maximumHeight() == 0, true);
        model.deactivate();
        backend.stop();
    }
};

KAVO_TEST(TestDashboardHeroRow)
#include "TestDashboardHeroRow.moc"

#include "dashboard/DashboardTileBodies.h"
#include "dashboard/DashboardTilePayload.h"
#include "dashboard/VitalsSparkline.h"
#include "design/ThemeLookup.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QJsonDocument>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

DashboardTilePayload bodyPayload(const QByteArray& json)
{
    return DashboardTilePayload::fromJson(QJsonDocument::fromJson(json).object()).value_or(DashboardTilePayload());
}

QStringList bodyTexts(const QWidget* widget)
{
    QStringList texts;
    for (const QLabel* label : widget->findChildren<QLabel*>()) {
        if (!label->text().isEmpty())
            texts << label->text();
    }
    return texts;
}

const QByteArray kBodyVitals =
    "{\"kind\":\"system_vitals\",\"state\":\"ok\",\"cpu_percent\":72,\"memory_percent\":40,\"memory_used_gb\":15.6,"
    "\"memory_total_gb\":32,\"disk_percent\":81,\"disk_used_gb\":400,\"disk_total_gb\":500,\"disk_free_gb\":100,"
    "\"disk_read_kbps\":12,\"disk_write_kbps\":2048,\"network_down_kbps\":1536,\"network_up_kbps\":20,"
    "\"history\":{\"cpu\":[10,30,72],\"memory\":[38,40],\"disk_read_kbps\":[1,2,3],\"disk_write_kbps\":[4,5,6],"
    "\"net_down_kbps\":[3],\"net_up_kbps\":[]},"
    "\"processes\":[{\"pid\":1,\"name\":\"kavo\",\"cpu_percent\":12.34,\"memory_percent\":3},{\"pid\":2,\"name\":\"idle\"}]}";

} // namespace

// The tile bodies: weather, calendar, reminders, system vitals and the generic body.
class TestDashboardTileBodies : public QObject
{
    Q_OBJECT

private slots:
    void weatherBody()
    {
        WeatherTileBody full(bodyPayload(
            "{\"kind\":\"weather\",\"state\":\"ok\",\"temperature\":-0.5,\"forecast\":[{\"label\":\"Mon\",\"high\":24.6,\"low\":13.4},"
            "{\"label\":\"Tue\",\"high\":3},{\"label\":\"a\"},{\"label\":\"b\"},{\"label\":\"c\"},{\"label\":\"d\"},{\"label\":\"e\"},"
            "{\"label\":\"f\"},{\"label\":\"g\"}]}"));
        QCOMPARE(full.findChild<QLabel*>(QStringLiteral("WeatherBodyTemperature"))->text(), QStringLiteral("-1°"));
        QVERIFY(bodyTexts(&full).contains(QStringLiteral("\u2014")));
        QCOMPARE(full.findChildren<QLabel*>(QStringLiteral("WeatherBodyRange")).size(), 1);
        QCOMPARE(full.findChild<QLabel*>(QStringLiteral("WeatherBodyRange"))->text(), QStringLiteral("25° / 13°"));
        QVERIFY(!bodyTexts(&full).contains(QStringLiteral("f")));
        WeatherTileBody empty(bodyPayload("{\"kind\":\"weather\",\"state\":\"empty\",\"forecast\":[{\"label\":\"Mon\"}]}"));
        QVERIFY(bodyTexts(&empty).contains(QStringLiteral("Set your location in Settings → Network.")));
        QVERIFY(bodyTexts(&empty).contains(QStringLiteral("Mon")));
    }

    void listFallbacks()
    {
        QVERIFY(bodyTexts(std::make_unique<CalendarTileBody>(bodyPayload("{\"kind\":\"calendar\",\"state\":\"empty\"}")).get())
                    .contains(QStringLiteral("Nothing on the calendar soon.")));
        QVERIFY(bodyTexts(std::make_unique<CalendarTileBody>(bodyPayload("{\"kind\":\"calendar\",\"state\":\"error\"}")).get())
                    .contains(QStringLiteral("Calendar unavailable")));
        QVERIFY(bodyTexts(std::make_unique<RemindersTileBody>(bodyPayload("{\"kind\":\"reminders\",\"state\":\"empty\"}")).get())
                    .contains(QStringLiteral("No reminders due soon.")));
        QVERIFY(bodyTexts(std::make_unique<RemindersTileBody>(
                              bodyPayload("{\"kind\":\"reminders\",\"state\":\"error\",\"message\":\"Bridge down\"}"))
                              .get())
                    .contains(QStringLiteral("Bridge down")));
        CalendarTileBody events(bodyPayload("{\"kind\":\"calendar\",\"state\":\"ok\",\"events\":[{\"id\":\"1\",\"title\":\"Standup\","
                                            "\"start\":\"2026-03-02T09:30:00Z\",\"is_next\":true},{\"id\":\"2\",\"title\":\"Lunch\","
                                            "\"start\":\"soon\"}]}"));
        const QList<QPushButton*> rows = events.findChildren<QPushButton*>(QStringLiteral("CalendarEventRow"));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.first()->toolTip(), QStringLiteral("Open in your calendar app"));
        QVERIFY(bodyTexts(&events).contains(QStringLiteral("soon")));
    }

    void vitalsBody()
    {
        QCOMPARE(SystemVitalsTileBody::processPercentText(12.34), QStringLiteral("12.3%"));
        QCOMPARE(SystemVitalsTileBody::processPercentText(std::nullopt), QStringLiteral("\u2014"));
        DashboardTilePayload missing = bodyPayload("{\"kind\":\"system_vitals\",\"state\":\"error\"}");
        missing.systemVitals.reset();
        SystemVitalsTileBody none(missing);
        QCOMPARE(bodyTexts(&none), QStringList{QStringLiteral("System vitals unavailable.")});
        SystemVitalsTileBody body(bodyPayload(kBodyVitals));
        const QStringList texts = bodyTexts(&body);
        for (const char* expected : {"72%", "16 / 32 GB", "400 / 500 GB", "100.00 GB available", "↓12 kB/s ↑2.0 MB/s",
                                     "↓1.5 MB/s ↑20 kB/s", "12.3% CPU", "— CPU", "3.0% RAM"})
            QVERIFY2(texts.contains(QString::fromUtf8(expected)), expected);
        // Compute and disk draw their histories; the network's series are too short.
        QCOMPARE(body.findChildren<VitalsDualSparkline*>().size(), 2);
        QCOMPARE(body.findChildren<VitalsSparkline*>().size(), 1);
    }

    void marketsNewsAndMemory()
    {
        QByteArray rows;
        for (int i = 0; i < 12; ++i)
            rows += QByteArray(i ? "," : "") + "{\"id\":\"" + QByteArray::number(i) + "\",\"symbol\":\"S" + QByteArray::number(i)
                + "\",\"line\":\"1.0\",\"trend\":\"" + (i == 0 ? "up" : i == 1 ? "Up" : "down") + "\"}";
        MarketsTileBody markets(bodyPayload("{\"kind\":\"markets\",\"state\":\"ok\",\"rows\":[" + rows + "]}"));
        QCOMPARE(markets.findChildren<QWidget*>(QStringLiteral("MarketRow")).size(), 12);
        const QList<QLabel*> words = markets.findChildren<QLabel*>(QStringLiteral("MarketTrendWord"));
        QCOMPARE(words.size(), 11); // "Up" with a capital letter gets the plain chip
        QCOMPARE(words.first()->text(), QStringLiteral("Up"));
        MarketsTileBody none(bodyPayload("{\"kind\":\"markets\",\"state\":\"error\",\"message\":\"Offline\"}"));
        QCOMPARE(bodyTexts(&none), QStringList{QStringLiteral("No market data.")});

        QByteArray items;
        for (int i = 0; i < 7; ++i)
            items += QByteArray(i ? "," : "") + "{\"id\":\"" + QByteArray::number(i) + "\",\"title\":\"H" + QByteArray::number(i)
                + "\",\"url\":\"" + (i == 0 ? "javascript:alert(1)" : "https://example.com/a") + "\",\"domain\":\"example.com\"}";
        NewsTileBody news(bodyPayload("{\"kind\":\"news\",\"state\":\"ok\",\"items\":[" + items + "]}"));
        const QList<QLabel*> headlines = news.findChildren<QLabel*>(QStringLiteral("NewsHeadline"));
        QCOMPARE(headlines.size(), 5);
        QCOMPARE(news.findChildren<QFrame*>(QStringLiteral("NewsDivider")).size(), 4);
        QVERIFY(headlines.first()->property("newsURL").toString().isEmpty());
        QCOMPARE(headlines.at(1)->property("newsURL").toString(), QStringLiteral("https://example.com/a"));
        NewsTileBody empty(bodyPayload("{\"kind\":\"news\",\"state\":\"error\"}"));
        QCOMPARE(bodyTexts(&empty), QStringList{QStringLiteral("No headlines right now.")});

        MemoryTileBody memory(bodyPayload("{\"kind\":\"memory_note\",\"state\":\"ok\",\"preview\":\"\"}"));
        QCOMPARE(bodyTexts(&memory), QStringList{QStringLiteral("No memory snippet yet.")});
        MemoryTileBody snippet(bodyPayload("{\"kind\":\"memory_note\",\"state\":\"ok\",\"preview\":\"Likes tea\",\"source\":\"\"}"));
        QCOMPARE(snippet.findChild<QLabel*>(QStringLiteral("MemoryPreview"))->text(), QStringLiteral("Likes tea"));
        QVERIFY(!bodyTexts(&snippet).contains(QString()));
    }

    void genericBody()
    {
        GenericTileBody loaded(bodyPayload("{\"kind\":\"plugin_thing\",\"state\":\"ok\"}"));
        QCOMPARE(bodyTexts(&loaded), QStringList{QStringLiteral("Tile loaded.")});
        GenericTileBody failed(bodyPayload("{\"kind\":\"plugin_thing\",\"state\":\"error\",\"message\":\"Broken\"}"));
        QCOMPARE(bodyTexts(&failed), QStringList{QStringLiteral("Broken")});
    }

    void bodiesRender_data()
    {
        addAppearanceRows();
    }

    void bodiesRender()
    {
        const RowAppearance appearance;
        QWidget host;
        host.setFixedWidth(340);
        auto* column = new QVBoxLayout(&host);
        column->addWidget(new WeatherTileBody(bodyPayload(
            "{\"kind\":\"weather\",\"state\":\"ok\",\"temperature\":21.5,\"unit_suffix\":\"°F\",\"conditions\":\"Light rain\","
            "\"weather_code\":61,\"forecast\":[{\"label\":\"Mon\",\"weather_code\":61,\"high\":24.6,\"low\":13.4,"
            "\"precipitation_probability_max\":80},{\"label\":\"Tue\",\"weather_code\":0,\"high\":26,\"low\":15}]}")));
        column->addWidget(new CalendarTileBody(bodyPayload(
            "{\"kind\":\"calendar\",\"state\":\"ok\",\"events\":[{\"id\":\"1\",\"title\":\"Standup\",\"start\":\"2026-03-02T09:30:00Z\","
            "\"relative_until\":\"in 10 min\",\"is_next\":true,\"location\":\"Room 4\"},{\"id\":\"2\",\"title\":\"Lunch with Sam\","
            "\"start\":\"2026-03-02T12:00:00Z\",\"calendar\":\"Home\"}]}")));
        column->addWidget(new SystemVitalsTileBody(bodyPayload(kBodyVitals)));
        host.adjustSize();
        QImage image(host.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(ThemeLookup::currentTheme().surface.raised);
        QPainter painter(&image);
        host.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        painter.end();
        QVERIFY(image.save(shotPath(QStringLiteral("dashboard-bodies-") + appearance.suffix())));
    }
};

KAVO_TEST(TestDashboardTileBodies)
#include "TestDashboardTileBodies.moc"

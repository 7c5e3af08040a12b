#include "dashboard/DashboardManifest.h"
#include "dashboard/DashboardTilePayload.h"
#include "dashboard/DashboardVitalsSeverity.h"
#include "platform/StrictDateTime.h"
#include "support/TestRegistry.h"

#include <QJsonDocument>
#include <QTest>

namespace {

QJsonObject dashboardRecordsJson(const QByteArray& text)
{
    return QJsonDocument::fromJson(text).object();
}

std::optional<DashboardTilePayload> decodedPayload(const QByteArray& text)
{
    return DashboardTilePayload::fromJson(dashboardRecordsJson(text));
}

} // namespace

// Strict decoding of the manifest and tile payloads, dates, staleness, layouts, feed titles and
// the vitals levels and texts.
class TestDashboardRecords : public QObject
{
    Q_OBJECT
private slots:
    void payloadDecoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("decodes");
        QTest::newRow("kind and state only") << QByteArray("{\"kind\":\"weather\",\"state\":\"ok\"}") << true;
        QTest::newRow("no state") << QByteArray("{\"kind\":\"weather\"}") << false;
        QTest::newRow("null state") << QByteArray("{\"kind\":\"weather\",\"state\":null}") << false;
        QTest::newRow("unknown state") << QByteArray("{\"kind\":\"weather\",\"state\":\"fine\"}") << false;
        QTest::newRow("no kind") << QByteArray("{\"state\":\"ok\"}") << false;
        QTest::newRow("needs permission") << QByteArray("{\"kind\":\"calendar\",\"state\":\"needs_permission\"}") << true;
        QTest::newRow("temperature as string")
            << QByteArray("{\"kind\":\"weather\",\"state\":\"ok\",\"temperature\":\"12\"}") << false;
        QTest::newRow("ttl as string") << QByteArray("{\"kind\":\"news\",\"state\":\"ok\",\"cache_ttl_seconds\":\"300\"}") << false;
        QTest::newRow("news item without title")
            << QByteArray("{\"kind\":\"news\",\"state\":\"ok\",\"items\":[{\"id\":\"1\"}]}") << false;
        QTest::newRow("same items on another kind")
            << QByteArray("{\"kind\":\"memory_note\",\"state\":\"ok\",\"items\":[{\"id\":\"1\"}]}") << true;
        QTest::newRow("bad vitals absorbed")
            << QByteArray("{\"kind\":\"system_vitals\",\"state\":\"ok\",\"cpu_percent\":\"high\"}") << true;
        QTest::newRow("one bad event") << QByteArray("{\"kind\":\"calendar\",\"state\":\"ok\",\"events\":[{\"id\":\"e\"}]}")
                                       << false;
    }

    void payloadDecoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, decodes);
        QCOMPARE(decodedPayload(json).has_value(), decodes);
    }

    void itemsFollowTheKind()
    {
        const auto both = decodedPayload("{\"kind\":\"other\",\"state\":\"ok\",\"items\":[{\"id\":\"1\",\"text\":\"t\",\"title\":\"T\"}]}");
        QVERIFY(both && both->reminderItems && both->newsItems && !both->kanbanItems);
        const auto kanban = decodedPayload("{\"kind\":\"kanban\",\"state\":\"ok\",\"items\":[{\"id\":\"1\",\"title\":\"T\"}]}");
        QVERIFY(kanban && kanban->kanbanItems && !kanban->newsItems && !kanban->reminderItems);
        const auto capital = decodedPayload("{\"kind\":\"Kanban\",\"state\":\"ok\",\"items\":[{\"id\":\"1\",\"title\":\"T\"}]}");
        QVERIFY(capital && !capital->kanbanItems && capital->newsItems);
        const auto vitals = decodedPayload("{\"kind\":\"system_vitals\",\"state\":\"ok\"}");
        QVERIFY(vitals && vitals->systemVitals && !vitals->systemVitals->cpuPercent);
        const auto badVitals = decodedPayload("{\"kind\":\"system_vitals\",\"state\":\"ok\",\"cpu_percent\":\"9\"}");
        QVERIFY(badVitals && !badVitals->systemVitals);
        const auto weather = decodedPayload("{\"kind\":\"weather\",\"state\":\"ok\",\"cpu_percent\":9}");
        QVERIFY(weather && !weather->systemVitals);
    }

    void manifestDecodingAndLayouts()
    {
        const auto manifest = DashboardManifest::fromJson(dashboardRecordsJson(
            "{\"tiles\":[{\"slug\":\"a\",\"title\":\"A\",\"url\":\"/x\",\"layout\":\"wide\"},"
            "{\"slug\":\"b\",\"title\":\"B\",\"url\":\"/y\",\"layout\":\"wide\"},"
            "{\"slug\":\"c\",\"title\":\"C\",\"url\":\"/z\",\"layout\":\"Wide\"}],"
            "\"tile_layout_overrides\":{\"b\":\"default\"}}"));
        QVERIFY(manifest);
        QCOMPARE(manifest->effectiveLayout(manifest->tiles.at(0)), DashboardTileLayout::Wide);
        QCOMPARE(manifest->effectiveLayout(manifest->tiles.at(1)), DashboardTileLayout::Compact);
        QCOMPARE(manifest->effectiveLayout(manifest->tiles.at(2)), DashboardTileLayout::Compact);
        QVERIFY(!DashboardManifest::fromJson(dashboardRecordsJson("{\"tiles\":[{\"slug\":\"a\",\"title\":\"A\"}]}")));
        QVERIFY(!DashboardManifest::fromJson(
            dashboardRecordsJson("{\"tiles\":[{\"slug\":\"a\",\"title\":\"A\",\"url\":\"/x\",\"priority\":\"1\"}]}")));
        const DashboardManifestTile tile = manifest->tiles.first();
        QVERIFY(!tile.toJson().contains("priority"));
        QCOMPARE(DashboardManifestTile::fromJson(tile.toJson()), tile);
    }

    void dates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("parses");
        QTest::newRow("Z") << QStringLiteral("2026-01-05T09:05:00Z") << true;
        QTest::newRow("offset with spaces") << QStringLiteral("  2026-01-05T09:05:00+00:00 \n") << true;
        QTest::newRow("fraction") << QStringLiteral("2026-01-05T09:05:00.000Z") << true;
        QTest::newRow("date only") << QStringLiteral("2026-01-05") << false;
        QTest::newRow("no zone") << QStringLiteral("2026-01-05T09:05:00") << false;
        QTest::newRow("empty") << QString() << false;
    }

    void dates()
    {
        QFETCH(QString, text);
        QFETCH(bool, parses);
        const std::optional<QDateTime> parsed = parseStrictDateTime(text);
        QCOMPARE(parsed.has_value(), parses);
        if (parsed)
            QCOMPARE(*parsed, QDateTime(QDate(2026, 1, 5), QTime(9, 5), Qt::UTC));
    }

    void staleness_data()
    {
        QTest::addColumn<int>("ageSeconds");
        QTest::addColumn<int>("ttl");
        QTest::addColumn<bool>("stale");
        QTest::newRow("301 s, default") << 301 << -1 << true;
        QTest::newRow("300 s, default") << 300 << -1 << false;
        QTest::newRow("ttl 0") << 1 << 0 << true;
        QTest::newRow("future") << -600 << 0 << false;
    }

    void staleness()
    {
        QFETCH(int, ageSeconds);
        QFETCH(int, ttl);
        QFETCH(bool, stale);
        const QDateTime now(QDate(2026, 1, 5), QTime(12, 0), Qt::UTC);
        DashboardTilePayload payload;
        payload.fetchedAt = now.addSecs(-ageSeconds).toString(Qt::ISODate);
        if (ttl >= 0)
            payload.cacheTTLSeconds = ttl;
        QCOMPARE(payload.isStale(now), stale);
        payload.fetchedAt = QStringLiteral("yesterday");
        QVERIFY(!payload.isStale(now));
    }

    void feedTitles()
    {
        const DashboardNewsFeedEntry first = DashboardNewsFeedEntry::defaultFeeds().first();
        QCOMPARE(DashboardNewsFeedEntry::suggestedTitle(first.url), first.title);
        QCOMPARE(DashboardNewsFeedEntry::suggestedTitle(QStringLiteral("https://www.example.org/rss")),
                 QStringLiteral("example.org"));
        QCOMPARE(DashboardNewsFeedEntry::suggestedTitle(QStringLiteral("not a url")), QStringLiteral("not a url"));
        const auto news = decodedPayload("{\"kind\":\"news\",\"state\":\"ok\",\"config_news_feed_entries\":[],"
                                         "\"config_news_feeds\":[\"https://a.example/x\",\"https://b.example/y\"]}");
        QVERIFY(news);
        const QList<DashboardNewsFeedEntry> entries = news->configuredNewsFeedEntries();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(1).title, QStringLiteral("b.example"));
        DashboardTilePayload empty;
        QCOMPARE(empty.configuredNewsFeedEntries().size(), 3);
        const QJsonObject entry = dashboardRecordsJson("{\"title\":\"T\",\"url\":\"https://x\"}");
        QVERIFY(DashboardNewsFeedEntry::fromJson(entry) != DashboardNewsFeedEntry::fromJson(entry));
        QCOMPARE(DashboardNewsFeedEntry::fromJson(entry)->toJson().keys(), (QStringList{"title", "url"}));
    }

    void vitalsLevels_data()
    {
        QTest::addColumn<double>("cpu");
        QTest::addColumn<double>("memory");
        QTest::addColumn<double>("disk");
        QTest::addColumn<int>("level");
        QTest::newRow("all at the warning edge") << 90.0 << 75.0 << 80.0 << 2;
        QTest::newRow("cpu critical") << 90.5 << 0.0 << 0.0 << 3;
        QTest::newRow("normal") << 69.9 << 74.9 << 79.9 << 0;
        QTest::newRow("disk 95 is a warning") << 0.0 << 0.0 << 95.0 << 2;
        QTest::newRow("disk 95.1 is critical") << 0.0 << 0.0 << 95.1 << 3;
    }

    void vitalsLevels()
    {
        QFETCH(double, cpu);
        QFETCH(double, memory);
        QFETCH(double, disk);
        QFETCH(int, level);
        DashboardSystemVitals vitals;
        vitals.cpuPercent = cpu;
        vitals.memoryPercent = memory;
        vitals.diskPercent = disk;
        QCOMPARE(int(dashboardVitalsAlertLevel(vitals)), level);
        QCOMPARE(int(dashboardVitalsAlertLevel(DashboardSystemVitals{})), 0);
        QCOMPARE(int(vitalsSeverity(96, VitalsFigure::Gpu)), 2);
        QCOMPARE(int(vitalsSeverity(98, VitalsFigure::Gpu)), 3);
    }

    void vitalsTexts()
    {
        QCOMPARE(vitalsPercentText(42.5), QStringLiteral("43%"));
        QCOMPARE(vitalsPercentText(99.5), QStringLiteral("100%"));
        QCOMPARE(vitalsPercentText(-0.5), QStringLiteral("-1%"));
        QCOMPARE(vitalsPercentText(std::nullopt), QStringLiteral("\u2014"));
        QCOMPARE(vitalsRateText(0.4), QStringLiteral("0 kB/s"));
        QCOMPARE(vitalsRateText(1023.6), QStringLiteral("1024 kB/s"));
        QCOMPARE(vitalsRateText(1024), QStringLiteral("1.0 MB/s"));
        QCOMPARE(vitalsRateText(2560), QStringLiteral("2.5 MB/s"));
        QCOMPARE(vitalsRateText(std::nullopt), QStringLiteral("\u2014"));
    }
};

KAVO_TEST(TestDashboardRecords)
#include "TestDashboardRecords.moc"

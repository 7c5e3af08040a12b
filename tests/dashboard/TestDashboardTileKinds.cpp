#include "dashboard/DashboardTileBodies.h"
#include "dashboard/DashboardTileKinds.h"
#include "dashboard/DashboardTilePayload.h"
#include "dashboard/DashboardTileView.h"
#include "design/ThemeLookup.h"
#include "support/TestRegistry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QWidget>

#include <memory>

namespace {

// Items that fit every item shape: reminders (id, text), headlines and kanban items (id, title).
DashboardTilePayload tileKindPayload(const QString& kind)
{
    QJsonObject object = QJsonDocument::fromJson(
                             "{\"state\":\"ok\",\"cpu_percent\":12,\"items\":[{\"id\":\"1\",\"text\":\"t\",\"title\":\"T\"}]}")
                             .object();
    object.insert(QStringLiteral("kind"), kind);
    return DashboardTilePayload::fromJson(object).value();
}

} // namespace

// Each tile kind the backend sends finds its own entry (decoder, body, accent, access); any
// other kind, a plug-in's among them, gets the generic one.
class TestDashboardTileKinds : public QObject
{
    Q_OBJECT

private slots:
    void kindResolvesToItsEntry_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("accent");
        QTest::addColumn<int>("access");
        QTest::addColumn<bool>("reminders");
        QTest::addColumn<bool>("headlines");
        QTest::addColumn<bool>("kanban");
        QTest::addColumn<bool>("vitals");
        const int none = -1;
        const int events = int(PimEntity::Events);
        const int reminders = int(PimEntity::Reminders);
        // kind, entry, body, accent, access, reminder items, headlines, kanban items, vitals
        QTest::newRow("system_vitals") << "system_vitals" << "system_vitals" << QByteArray("SystemVitalsTileBody") << true
                                       << none << true << true << false << true;
        QTest::newRow("weather") << "weather" << "weather" << QByteArray("WeatherTileBody") << true << none << true << true
                                 << false << false;
        QTest::newRow("calendar") << "calendar" << "calendar" << QByteArray("CalendarTileBody") << true << events << true
                                  << true << false << false;
        QTest::newRow("reminders") << "reminders" << "reminders" << QByteArray("RemindersTileBody") << true << reminders
                                   << true << false << false << false;
        QTest::newRow("markets") << "markets" << "markets" << QByteArray("MarketsTileBody") << false << none << true << true
                                 << false << false;
        QTest::newRow("news") << "news" << "news" << QByteArray("NewsTileBody") << false << none << false << true << false
                              << false;
        QTest::newRow("memory_note") << "memory_note" << "memory_note" << QByteArray("MemoryTileBody") << false << none
                                     << true << true << false << false;
        QTest::newRow("kanban") << "kanban" << "kanban" << QByteArray("GenericTileBody") << false << none << false << false
                                << true << false;
        // Unknown kinds: the stand-in's plug-in tiles, a kind in other case, none at all.
        QTest::newRow("plugin") << "plugin" << "" << QByteArray("GenericTileBody") << false << none << true << true << false
                                << false;
        QTest::newRow("Weather") << "Weather" << "" << QByteArray("GenericTileBody") << false << none << true << true
                                 << false << false;
        QTest::newRow("empty") << "" << "" << QByteArray("GenericTileBody") << false << none << true << true << false
                               << false;
    }
    void kindResolvesToItsEntry()
    {
        QFETCH(QString, kind);
        QFETCH(QString, entry);
        QFETCH(QByteArray, body);
        QFETCH(bool, accent);
        QFETCH(int, access);
        QFETCH(bool, reminders);
        QFETCH(bool, headlines);
        QFETCH(bool, kanban);
        QFETCH(bool, vitals);

        const DashboardTileKind& found = dashboardTileKind(kind);
        QCOMPARE(QString(found.name), entry);
        QCOMPARE(found.isGeneric(), entry.isEmpty());
        QCOMPARE(bool(found.accent), accent);
        QCOMPARE(found.access ? int(*found.access) : -1, access);

        const DashboardTilePayload payload = tileKindPayload(kind);
        QCOMPARE(payload.reminderItems.has_value(), reminders);
        QCOMPARE(payload.newsItems.has_value(), headlines);
        QCOMPARE(payload.kanbanItems.has_value(), kanban);
        QCOMPARE(payload.systemVitals.has_value(), vitals);
        const std::unique_ptr<QWidget> made(makeDashboardTileBody(payload, nullptr));
        QCOMPARE(QByteArray(made->metaObject()->className()), body);
        QCOMPARE(dashboardTileShowsCalendar(payload), access == int(PimEntity::Events));
    }

    void accentsFollowTheKind()
    {
        const KavoTheme theme = ThemeLookup::currentTheme();
        QCOMPARE(DashboardTileView::dashboardTileAccent(tileKindPayload(QStringLiteral("weather")), theme),
                 std::optional<QColor>(theme.status.info));
        QCOMPARE(DashboardTileView::dashboardTileAccent(tileKindPayload(QStringLiteral("calendar")), theme),
                 std::optional<QColor>(theme.status.info));
        // Reminders only while one is urgent.
        QCOMPARE(DashboardTileView::dashboardTileAccent(tileKindPayload(QStringLiteral("reminders")), theme), std::nullopt);
        const std::optional<DashboardTilePayload> urgent = DashboardTilePayload::fromJson(
            QJsonDocument::fromJson(
                "{\"kind\":\"reminders\",\"state\":\"ok\",\"items\":[{\"id\":\"1\",\"text\":\"t\",\"urgency\":\"high\"}]}")
                .object());
        QCOMPARE(DashboardTileView::dashboardTileAccent(urgent, theme), std::optional<QColor>(theme.status.warn));
        QCOMPARE(DashboardTileView::dashboardTileAccent(tileKindPayload(QStringLiteral("plugin")), theme), std::nullopt);
        QCOMPARE(DashboardTileView::dashboardTileAccent(std::nullopt, theme), std::nullopt);
    }
};

KAVO_TEST(TestDashboardTileKinds)
#include "TestDashboardTileKinds.moc"

#include "app/BackendState.h"
#include "app/StaticBackendEndpoint.h"
#include "dashboard/CompactDashboardView.h"
#include "dashboard/DashboardBentoHeroRow.h"
#include "dashboard/DashboardManifest.h"
#include "dashboard/DashboardPanelController.h"
#include "dashboard/DashboardPanelScroll.h"
#include "dashboard/DashboardTilePayload.h"
#include "dashboard/DashboardViewModel.h"
#include "support/DashboardOkTile.h"
#include "support/SilentStreamPeer.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLayout>
#include <QScrollBar>
#include <QTest>

namespace {

// A full day: five events and reminders, eight markets, five headlines, the vitals with history.
QList<std::pair<QString, QJsonObject>> panelFitTiles()
{
    QJsonArray events, reminders, rows, news, history;
    const QDateTime start(QDate(2030, 5, 6), QTime(9, 0), Qt::UTC);
    for (int i = 0; i < 5; ++i) {
        events.append(QJsonObject{{"id", QString::number(i)},
                                  {"title", QStringLiteral("Planning meeting %1").arg(i)},
                                  {"start", start.addSecs(3600 * i).toString(Qt::ISODate)},
                                  {"calendar", "Work"},
                                  {"location", QStringLiteral("Room %1").arg(i)},
                                  {"relative_until", QStringLiteral("in %1 h").arg(i + 1)},
                                  {"is_next", i == 0}});
        reminders.append(QJsonObject{{"id", QString::number(i)},
                                     {"text", QStringLiteral("Reminder number %1").arg(i)},
                                     {"urgency", i == 1 ? "high" : "normal"}});
        news.append(QJsonObject{{"id", QString::number(i)},
                                {"title", QStringLiteral("A headline of moderate length, number %1").arg(i)},
                                {"url", QStringLiteral("https://example.com/%1").arg(i)},
                                {"domain", "example.com"},
                                {"age_display", QStringLiteral("%1h").arg(i + 1)}});
    }
    for (int i = 0; i < 8; ++i)
        rows.append(QJsonObject{{"id", QStringLiteral("SYM%1").arg(i)},
                                {"symbol", QStringLiteral("SYM%1").arg(i)},
                                {"line", QStringLiteral("%1.25  +0.%2%").arg(100 + i * 17).arg(i)},
                                {"trend", i % 2 ? "up" : "down"}});
    for (int i = 0; i < 120; ++i)
        history.append(30 + i % 17);
    const QJsonObject series{{"cpu", history},           {"gpu", history},           {"memory", history},
                             {"net_down_kbps", history}, {"net_up_kbps", history},   {"disk_read_kbps", history},
                             {"disk_write_kbps", history}};
    return {
        {"dash_system", dashboardOkTile("system_vitals", {{"cpu_percent", 21.0},
                                                       {"memory_percent", 61.5},
                                                       {"memory_used_gb", 9.8},
                                                       {"memory_total_gb", 16.0},
                                                       {"disk_percent", 72.0},
                                                       {"disk_used_gb", 345.0},
                                                       {"disk_total_gb", 500.0},
                                                       {"disk_free_gb", 155.0},
                                                       {"disk_read_kbps", 1200.0},
                                                       {"disk_write_kbps", 300.0},
                                                       {"network_down_kbps", 850.0},
                                                       {"network_up_kbps", 120.0},
                                                       {"history", series}})},
        {"dash_calendar", dashboardOkTile("calendar", {{"events", events}})},
        {"dash_reminders", dashboardOkTile("reminders", {{"items", reminders}})},
        {"dash_markets", dashboardOkTile("markets", {{"rows", rows}})},
        {"dash_news", dashboardOkTile("news", {{"items", news}})},
    };
}

// The widgets a layout places, through its nested layouts.
void placedBy(const QLayout* layout, QList<QWidget*>& placed)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* widget = item->widget(); widget && widget->isVisible())
            placed << widget;
        else if (const QLayout* inner = item->layout())
            placedBy(inner, placed);
    }
}

// Every pair of widgets one layout places side by side that lie over each other.
QStringList overlapsUnder(QWidget* root)
{
    QStringList found;
    QList<QWidget*> hosts{root};
    hosts << root->findChildren<QWidget*>();
    for (QWidget* host : hosts) {
        if (!host->layout() || !host->isVisible())
            continue;
        QList<QWidget*> placed;
        placedBy(host->layout(), placed);
        for (qsizetype i = 0; i < placed.size(); ++i) {
            for (qsizetype j = i + 1; j < placed.size(); ++j) {
                if (placed[i]->geometry().intersects(placed[j]->geometry()))
                    found << QStringLiteral("%1 over %2 in %3")
                                 .arg(placed[i]->metaObject()->className(), placed[j]->metaObject()->className(),
                                      host->metaObject()->className());
            }
        }
    }
    return found;
}

} // namespace

// The dashboard in the panel's own scroll area, sized by the panel's rules from the height the
// content reports: a full day's content gets all the room it needs, scrolled where the screen
// is lower, and no part is laid over another.
class TestDashboardPanelFit : public QObject
{
    Q_OBJECT

private slots:
    void contentGetsTheHeightItNeeds_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::newRow("1920x1080") << QSize(1920, 1080);
        QTest::newRow("1366x768") << QSize(1366, 768);
    }
    void contentGetsTheHeightItNeeds()
    {
        QFETCH(QSize, screen);
        // The model holds its tiles before the view is made; a backend that never answers keeps
        // them as they are.
        DashboardViewModel model;
        DashboardManifest manifest;
        const QList<std::pair<QString, QJsonObject>> tiles = panelFitTiles();
        for (const auto& tile : tiles) {
            DashboardManifestTile entry;
            entry.slug = tile.first;
            entry.title = tile.first.mid(5);
            entry.url = QStringLiteral("/dashboard/tiles/") + tile.first;
            manifest.tiles.append(entry);
        }
        model.applyManifest(manifest);
        for (const auto& [slug, payload] : tiles)
            model.applyTilePayload(slug, *DashboardTilePayload::fromJson(payload));
        SilentStreamPeer silent(false);
        StaticBackendEndpoint endpoint(silent.url(), QStringLiteral("token"));
        endpoint.setState(BackendState::ready());

        const QRect visible(QPoint(0, 0), screen);
        const int inset = 2 * DashboardPanelController::kChromeInset;
        const int panelWidth = *DashboardPanelController::fittedWidth(0, visible) - inset;
        QWidget screenHost;
        screenHost.resize(screen);
        auto& panel = *new DashboardPanelScroll(&screenHost);
        auto* view = new CompactDashboardView(&model, &endpoint, nullptr);
        panel.setWidget(view);
        view->onPreferredHeightChange = [&panel, visible, panelWidth, inset](int height) {
            panel.setContentHeight(height);
            const int target = DashboardPanelController::targetPanelHeight(
                height, DashboardPanelController::maximumPanelSize(visible).height(), visible.height());
            panel.setFixedSize(panelWidth, target - inset);
        };
        panel.setFixedSize(panelWidth, 520 - inset);
        screenHost.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screenHost));
        QTRY_VERIFY(!view->vitalsHeroRow()->showsVitalsPlaceholders());

        QTRY_VERIFY2(view->height() >= view->minimumSizeHint().height(),
                     qPrintable(QStringLiteral("%1 of %2").arg(view->height()).arg(view->minimumSizeHint().height())));
        QTRY_VERIFY2(overlapsUnder(view).isEmpty(), qPrintable(overlapsUnder(view).join(QStringLiteral(" | "))));
        // Lower than the content, the panel scrolls to show all of it.
        if (view->height() > panel.viewport()->height())
            QCOMPARE(panel.verticalScrollBar()->maximum(), view->height() - panel.viewport()->height());
        model.deactivate();
    }
};

KAVO_TEST(TestDashboardPanelFit)
#include "TestDashboardPanelFit.moc"

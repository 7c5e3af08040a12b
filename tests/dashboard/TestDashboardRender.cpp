#include "app/BackendState.h"
#include "app/StaticBackendEndpoint.h"
#include "dashboard/CompactDashboardView.h"
#include "dashboard/DashboardBentoHeroRow.h"
#include "dashboard/DashboardWeatherHeroCard.h"
#include "dashboard/DashboardCard.h"
#include "dashboard/DashboardPanelController.h"
#include "dashboard/DashboardTileView.h"
#include "dashboard/DashboardViewModel.h"
#include "design/ElidedLabel.h"
#include "design/ThemeLookup.h"
#include "platform/WallClock.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QJsonDocument>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

DashboardViewModel::TileEntry dashboardRenderEntry(const QByteArray& payloadJson, const QString& title)
{
    DashboardViewModel::TileEntry entry;
    entry.manifest.slug = QStringLiteral("dash_test");
    entry.manifest.title = title;
    entry.manifest.url = QStringLiteral("/x");
    if (!payloadJson.isEmpty())
        entry.payload = DashboardTilePayload::fromJson(QJsonDocument::fromJson(payloadJson).object());
    entry.loadState.kind = DashboardViewModel::TileLoadState::Kind::Loaded;
    return entry;
}

// Paints the window background the panel would give, then the widget.
QImage dashboardRenderShot(QWidget* widget, bool fitToContent = true)
{
    if (fitToContent)
        widget->adjustSize();
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(ThemeLookup::currentTheme().surface.canvas);
    QPainter painter(&image);
    widget->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace

// The compact dashboard and tile states rendered offscreen, light and dark.
class TestDashboardRender : public QObject
{
    Q_OBJECT
private:
    StandinBackend m_backend;

private slots:
    void initTestCase()
    {
        QVERIFY2(m_backend.start(), qPrintable(m_backend.standardError()));
    }

    void cleanupTestCase()
    {
        m_backend.stop();
    }

    void tileStatesFollowTheEntry_data()
    {
        addAppearanceRows();
    }

    void tileStatesFollowTheEntry()
    {
        const RowAppearance appearance;
        int retries = 0;
        const auto retry = [&retries] { ++retries; };
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        host.setFixedWidth(340);

        auto* none = new DashboardTileView(dashboardRenderEntry({}, QStringLiteral("Weather")), retry, &host);
        auto* permission = new DashboardTileView(
            dashboardRenderEntry("{\"kind\":\"calendar\",\"state\":\"needs_permission\",\"message\":\"Calendar access is needed.\"}",
                                 QStringLiteral("Calendar")),
            retry, &host);
        DashboardViewModel::TileEntry failed = dashboardRenderEntry({}, QStringLiteral("Gone"));
        failed.loadState = DashboardViewModel::TileLoadState::failed(QStringLiteral("Tile disabled in Settings"));
        auto* failure = new DashboardTileView(failed, retry, &host);
        DashboardViewModel::TileEntry loading = dashboardRenderEntry({}, QStringLiteral("News"));
        loading.loadState.kind = DashboardViewModel::TileLoadState::Kind::Loading;
        auto* progress = new DashboardTileView(loading, retry, &host);
        auto* reminders = new DashboardTileView(
            dashboardRenderEntry("{\"kind\":\"reminders\",\"state\":\"ok\",\"items\":[{\"id\":\"1\",\"text\":\"Call the bank\","
                                 "\"urgency\":\"high\"},{\"id\":\"2\",\"text\":\"Water plants\"}]}",
                                 QStringLiteral("Reminders")),
            retry, &host);
        for (QWidget* view : {static_cast<QWidget*>(none), static_cast<QWidget*>(permission),
                              static_cast<QWidget*>(failure), static_cast<QWidget*>(progress),
                              static_cast<QWidget*>(reminders)})
            layout->addWidget(view);

        QCOMPARE(none->card()->stateArea(), DashboardCard::StateArea::Content);
        QVERIFY(!none->card()->showsRetry());
        QCOMPARE(permission->card()->stateArea(), DashboardCard::StateArea::Error);
        QVERIFY(permission->card()->showsPermissionButton());
        QVERIFY(!permission->card()->showsRetry());
        QCOMPARE(failure->card()->stateArea(), DashboardCard::StateArea::Error);
        QVERIFY(failure->card()->showsRetry());
        QCOMPARE(progress->card()->stateArea(), DashboardCard::StateArea::Loading);
        QVERIFY(reminders->card()->stateArea() == DashboardCard::StateArea::Content);
        QVERIFY(DashboardTileView::dashboardTileAccent(reminders->entry().payload, ThemeLookup::currentTheme()));

        const QImage shot = dashboardRenderShot(&host);
        QVERIFY(shot.save(shotPath(QStringLiteral("dashboard-tiles-") + appearance.suffix())));
    }

    // Two failed tiles offer a "Retry" link each: a screen reader tells them apart by the tile.
    void failedTilesRetryLinksNameTheirTile()
    {
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        QStringList names;
        for (const QString& title : {QStringLiteral("Calendar"), QStringLiteral("News")}) {
            DashboardViewModel::TileEntry failed = dashboardRenderEntry({}, title);
            failed.loadState = DashboardViewModel::TileLoadState::failed(QStringLiteral("The feed did not answer"));
            auto* view = new DashboardTileView(failed, [] {}, &host);
            layout->addWidget(view);
            QVERIFY(view->card()->showsRetry());
            for (QPushButton* button : view->card()->findChildren<QPushButton*>()) {
                if (button->text() == QStringLiteral("Retry"))
                    names << button->accessibleName();
            }
        }
        QCOMPARE(names, (QStringList{QStringLiteral("Retry Calendar"), QStringLiteral("Retry News")}));
    }

    void compactDashboardShowsTheTiles_data()
    {
        addAppearanceRows();
    }

    void greetingFollowsTheClock_data()
    {
        QTest::addColumn<QTime>("before");
        QTest::addColumn<QTime>("after");
        QTest::addColumn<QString>("then");
        QTest::addColumn<QString>("now");
        QTest::newRow("into the afternoon") << QTime(11, 59) << QTime(12, 0) << "Good morning" << "Good afternoon";
        QTest::newRow("into the evening") << QTime(17, 59) << QTime(18, 0) << "Good afternoon" << "Good evening";
    }
    // The panel can stay up for hours: its greeting is the one for the time it is now.
    void greetingFollowsTheClock()
    {
        QFETCH(QTime, before);
        QFETCH(QTime, after);
        QFETCH(QString, then);
        QFETCH(QString, now);
        const QDate day(2026, 3, 2);
        WallClock::shared().setOverride(QDateTime(day, before));
        const auto restore = qScopeGuard([] { WallClock::shared().setOverride(std::nullopt); });
        StaticBackendEndpoint endpoint(m_backend.baseUrl(), m_backend.token());
        endpoint.setState(BackendState::ready());
        DashboardViewModel model;
        CompactDashboardView view(&model, &endpoint, nullptr);
        view.resize(920, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.greetingLabel()->text(), then);
        WallClock::shared().setOverride(QDateTime(day, after));
        QCOMPARE(view.greetingLabel()->text(), now);
    }

    void compactDashboardShowsTheTiles()
    {
        const RowAppearance appearance;
        StaticBackendEndpoint endpoint(m_backend.baseUrl(), m_backend.token());
        endpoint.setState(BackendState::ready());
        DashboardViewModel model;
        CompactDashboardView view(&model, &endpoint, nullptr);
        int reported = 0;
        view.onPreferredHeightChange = [&reported](int height) { reported = height; };
        view.resize(920, 600);
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(view.tileView(QStringLiteral("dash_news")) && !view.vitalsHeroRow()->showsVitalsPlaceholders()
                                     && model.entryForSlug(QStringLiteral("dash_news"))->payload
                                     && model.entryForSlug(QStringLiteral("dash_markets"))->payload,
                                 20000);
        QVERIFY(!view.isWaitingForBackend());
        QVERIFY(reported > 0);
        QVERIFY(view.tileView(QStringLiteral("dash_calendar")) && view.tileView(QStringLiteral("dash_reminders")));
        // The vitals and the weather are the hero rows' cards, not tiles.
        QVERIFY(!view.tileView(QStringLiteral("dash_system")) && !view.tileView(QStringLiteral("dash_weather")));
        QTRY_COMPARE_WITH_TIMEOUT(view.weatherHeroRow()->weatherCard()->face(), DashboardWeatherHeroCard::Face::Full, 20000);

        std::unique_ptr<QMenu> markets(view.makeContextMenu(QStringLiteral("dash_markets"), nullptr));
        QCOMPARE(markets->actions().first()->text(), QStringLiteral("Add stock…"));
        QVERIFY(markets->actions().first()->isEnabled());
        QCOMPARE(markets->actions().size(), 2 + model.currentMarketSymbols().size());
        std::unique_ptr<QMenu> calendar(view.makeContextMenu(QStringLiteral("dash_calendar"), nullptr));
        QVERIFY(calendar->isEmpty());

        view.resize(920, view.sizeHint().height());
        const QImage shot = dashboardRenderShot(&view, false);
        QVERIFY(shot.save(shotPath(QStringLiteral("dashboard-compact-") + appearance.suffix())));
    }

    // At the floating panel's narrowest and widest the vitals column keeps its 320 points, too
    // few for every figure and caption of its cards: a text that does not fit ends with "…",
    // none is cut mid-letter, and no line of the dashboard loses height.
    void noTextIsCutWithoutAnEllipsis_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("narrowest panel") << DashboardPanelController::kMinimumWidth;
        QTest::newRow("wide panel") << 1280;
    }
    void noTextIsCutWithoutAnEllipsis()
    {
        QFETCH(int, width);
        StaticBackendEndpoint endpoint(m_backend.baseUrl(), m_backend.token());
        endpoint.setState(BackendState::ready());
        DashboardViewModel model;
        CompactDashboardView view(&model, &endpoint, nullptr);
        view.resize(width, 520);
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(!view.vitalsHeroRow()->showsVitalsPlaceholders(), 20000);
        view.resize(width, view.sizeHint().height());
        const auto cutTexts = [&view] {
            QStringList cut;
            for (QLabel* label : view.findChildren<QLabel*>()) {
                if (!label->isVisible() || label->wordWrap() || label->text().isEmpty())
                    continue;
                if (label->height() < label->sizeHint().height())
                    cut << label->text() + QStringLiteral(" is %1 px high").arg(label->height());
                const auto* elided = qobject_cast<ElidedLabel*>(label);
                if (label->width() < label->sizeHint().width() && !(elided && elided->shownText().endsWith(QChar(0x2026))))
                    cut << label->text() + QStringLiteral(" is cut to %1 px").arg(label->width());
            }
            return cut;
        };
        // Laid out from the event loop, in as many turns as a busy machine takes.
        static_cast<void>(QTest::qWaitFor([&cutTexts] { return cutTexts().isEmpty(); }, 10000));
        const QStringList cut = cutTexts();
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(" | "))));
    }

    void waitsForTheBackend()
    {
        StaticBackendEndpoint endpoint(m_backend.baseUrl(), QString());
        DashboardViewModel model;
        CompactDashboardView view(&model, &endpoint, nullptr);
        QVERIFY(view.isWaitingForBackend());
        view.bindToBackend();
        QVERIFY(!model.isActive());
        QCOMPARE(CompactDashboardView::chatPanelHeight(0, 1000), 460);
        QCOMPARE(CompactDashboardView::chatPanelHeight(2000, 1000), 772);
        QCOMPARE(CompactDashboardView::chatPanelHeight(2000, 400), 320);
        QCOMPARE(CompactDashboardView::chatPanelHeight(2000, 1400), 1022);
        QCOMPARE(CompactDashboardView::chatPanelHeight(500, 0), 500);
    }
};

KAVO_TEST(TestDashboardRender)
#include "TestDashboardRender.moc"

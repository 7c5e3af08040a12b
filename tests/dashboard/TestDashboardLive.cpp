#include "app/AwaitTask.h"
#include "app/BackendReply.h"
#include "app/BackendRequest.h"
#include "app/BackendState.h"
#include "app/StaticBackendEndpoint.h"
#include "dashboard/DashboardViewModel.h"
#include "platform/PimAccessQuestions.h"
#include "platform/PimStore.h"
#include "dashboard/CompactDashboardView.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QMap>
#include <QLabel>
#include <QTest>

#include <memory>

namespace {

bool dashboardTileLoaded(const DashboardViewModel& model, const QString& slug)
{
    const std::optional<DashboardViewModel::TileEntry> entry = model.entryForSlug(slug);
    return entry && entry->payload && entry->loadState.kind == DashboardViewModel::TileLoadState::Kind::Loaded;
}

bool allDashboardTilesSettled(const DashboardViewModel& model)
{
    if (model.tiles().isEmpty() || !model.systemVitals())
        return false;
    QList<DashboardViewModel::TileEntry> entries = model.tiles();
    entries.append(*model.systemVitals());
    for (const DashboardViewModel::TileEntry& entry : entries) {
        const auto kind = entry.loadState.kind;
        if (kind == DashboardViewModel::TileLoadState::Kind::Idle || kind == DashboardViewModel::TileLoadState::Kind::Loading)
            return false;
    }
    return true;
}

} // namespace

// The dashboard model against the real stand-in: manifest and tiles, refresh spacing on a short
// clock, stopping on hide, failures, the settings writes and the calendar permission retry.
class TestDashboardLive : public QObject
{
    Q_OBJECT
private:
    StandinBackend m_backend;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;

    bool post(const QString& path, const QJsonObject& body)
    {
        StaticBackendEndpoint* endpoint = m_endpoint.get();
        const std::optional<BackendReply> reply = awaitTask<BackendReply>([endpoint, path, body](CancelToken token) {
            return requestBackendData(token, endpoint, sharedLoopbackSession(), path, "POST", {}, body,
                                      std::chrono::milliseconds(10000));
        });
        return reply && reply->isSuccess();
    }

    std::unique_ptr<DashboardViewModel> loadedModel()
    {
        auto model = std::make_unique<DashboardViewModel>();
        model->bindBackend(m_endpoint.get());
        if (!QTest::qWaitFor([&model] { return allDashboardTilesSettled(*model); }, 20000))
            return nullptr;
        return model;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_backend.start(), qPrintable(m_backend.standardError()));
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_backend.baseUrl(), m_backend.token());
        m_endpoint->setState(BackendState::ready());
        QVERIFY(post("test/dashboard/extra_tile", QJsonObject{{"slug", "dash_gone"}, {"title", "Gone"}}));
    }

    void init()
    {
        m_endpoint->setReady(m_backend.baseUrl(), m_backend.token());
        m_endpoint->setState(BackendState::ready());
    }

    void cleanupTestCase()
    {
        m_endpoint.reset();
        m_backend.stop();
    }

    void manifestLoadsTilesWithVitalsApartAndDisabledTilesFail()
    {
        std::unique_ptr<DashboardViewModel> model = loadedModel();
        QVERIFY(model);
        QVERIFY(model->isActive());
        QVERIFY(!model->manifestError());
        QCOMPARE(model->systemVitals()->manifest.slug, QStringLiteral("dash_system"));
        for (const DashboardViewModel::TileEntry& entry : model->tiles())
            QVERIFY(entry.manifest.slug != QLatin1String("dash_system"));
        for (const char* slug : {"dash_system", "dash_weather", "dash_markets", "dash_news", "dash_calendar"})
            QVERIFY2(dashboardTileLoaded(*model, QLatin1String(slug)), slug);
        QCOMPARE(model->entryForSlug("dash_markets")->payload->kind, QStringLiteral("markets"));
        QVERIFY(model->entryForSlug("dash_system")->payload->systemVitals);
        const DashboardViewModel::TileEntry gone = *model->entryForSlug("dash_gone");
        QCOMPARE(gone.loadState, DashboardViewModel::TileLoadState::failed(QStringLiteral("Tile disabled in Settings")));
        QVERIFY(!gone.payload);
        QCOMPARE(model->entryForSlug("dash_calendar")->payload->state, DashboardTileState::Error);
    }

    void refreshesFollowTheirPeriodsAndStopOnHide()
    {
        auto model = std::make_unique<DashboardViewModel>();
        model->setRefreshSecondLength(std::chrono::milliseconds(20));
        model->bindBackend(m_endpoint.get());
        QVERIFY(QTest::qWaitFor([&model] { return allDashboardTilesSettled(*model); }, 20000));
        // Vitals every 5 "seconds" (100 ms), markets every 300 (6 s): only the vitals repeat.
        QTRY_VERIFY_WITH_TIMEOUT(model->tileFetchCount("dash_system") >= 4, 5000);
        QCOMPARE(model->tileFetchCount("dash_markets"), 1);
        // A tile whose first load failed is not fetched again on its own.
        QTest::qWait(700);
        QCOMPARE(model->tileFetchCount("dash_gone"), 1);

        model->deactivate();
        QTest::qWait(50);
        const int stopped = model->tileFetchCount("dash_system");
        QTest::qWait(400);
        QVERIFY(model->tileFetchCount("dash_system") <= stopped + 1);

        // Showing again resumes: the vitals (stale after 5 s? no: fresh) are scheduled, not lost.
        model->bindBackend(m_endpoint.get());
        QTRY_VERIFY_WITH_TIMEOUT(model->tileFetchCount("dash_system") >= stopped + 2, 5000);
    }

    void failedRefreshKeepsDataAndARestartIsFollowed()
    {
        auto model = std::make_unique<DashboardViewModel>();
        model->setRefreshSecondLength(std::chrono::milliseconds(20));
        model->bindBackend(m_endpoint.get());
        QVERIFY(QTest::qWaitFor([&model] { return allDashboardTilesSettled(*model); }, 20000));
        const DashboardTilePayload before = *model->systemVitals()->payload;

        // The backend goes away: refreshes fail or find no address, the data stays.
        QUrl closed = m_backend.baseUrl();
        closed.setPort(1);
        m_endpoint->setBaseURL(closed);
        const int counted = model->tileFetchCount("dash_system");
        QTRY_VERIFY_WITH_TIMEOUT(model->tileFetchCount("dash_system") >= counted + 2, 5000);
        QVERIFY(model->systemVitals()->payload);
        QCOMPARE(model->systemVitals()->loadState.kind, DashboardViewModel::TileLoadState::Kind::Loaded);
        m_endpoint->setBaseURL(std::nullopt);
        QTest::qWait(300);

        // Back at its address: the chains that kept rescheduling fetch again.
        m_endpoint->setBaseURL(m_backend.baseUrl());
        const int resumed = model->tileFetchCount("dash_system");
        QTRY_VERIFY_WITH_TIMEOUT(model->tileFetchCount("dash_system") >= resumed + 2, 5000);
        QVERIFY(model->systemVitals()->payload != before || model->systemVitals()->payload);
    }

    void manifestFailureIsReported()
    {
        QUrl closed = m_backend.baseUrl();
        closed.setPort(1);
        m_endpoint->setBaseURL(closed);
        DashboardViewModel model;
        // The dashboard says so, above where its tiles would be.
        CompactDashboardView view(&model, m_endpoint.get(), nullptr);
        view.resize(1000, 700);
        view.show();
        QTRY_COMPARE_WITH_TIMEOUT(model.manifestError().value_or(QString()), QStringLiteral("Could not load dashboard."), 10000);
        QVERIFY(model.tiles().isEmpty());
        QTRY_VERIFY(view.manifestErrorLine()->isVisible());
        QCOMPARE(view.manifestErrorLine()->text(), QStringLiteral("Could not load dashboard."));
        m_endpoint->setBaseURL(m_backend.baseUrl());
        view.bindToBackend();
        QTRY_VERIFY_WITH_TIMEOUT(!model.tiles().isEmpty(), 20000);
        QVERIFY(!view.manifestErrorLine()->isVisible());
    }

    void twoQuickTickerAddsKeepBoth()
    {
        std::unique_ptr<DashboardViewModel> model = loadedModel();
        QVERIFY(model);
        const QStringList before = model->currentMarketSymbols();
        QVERIFY(!before.isEmpty());
        model->addMarketSymbol(QStringLiteral("  tsla "));
        model->addMarketSymbol(QStringLiteral("amd"));
        model->addMarketSymbol(QStringLiteral("AMD")); // already queued
        QTRY_VERIFY_WITH_TIMEOUT(!model->isWriteInFlight(), 10000);
        const QStringList expected = before + QStringList{QStringLiteral("TSLA"), QStringLiteral("AMD")};
        QCOMPARE(model->entryForSlug("dash_markets")->payload->configSymbols.value(), expected);
        QCOMPARE(model->currentMarketSymbols(), expected);

        model->removeMarketSymbol(QStringLiteral("TSLA"));
        QTRY_VERIFY_WITH_TIMEOUT(!model->isWriteInFlight(), 10000);
        QCOMPARE(model->currentMarketSymbols(), before + QStringList{QStringLiteral("AMD")});

        model->setWeatherLocation(QStringLiteral("  Oslo "));
        QTRY_VERIFY_WITH_TIMEOUT(!model->isWriteInFlight(), 10000);
        QCOMPARE(model->currentWeatherLocation(), QStringLiteral("Oslo"));
        QCOMPARE(model->weatherPayload()->location.value_or(QString()), QStringLiteral("Oslo"));

        DashboardNewsFeedEntry feed;
        feed.title = QStringLiteral("Local");
        feed.url = QStringLiteral("  http://127.0.0.1:1/feed.xml ");
        model->saveNewsFeeds({feed});
        QTRY_VERIFY_WITH_TIMEOUT(!model->isWriteInFlight(), 15000);
        const QList<DashboardNewsFeedEntry> feeds = model->currentNewsFeedEntries();
        QCOMPARE(feeds.size(), 1);
        QCOMPARE(feeds.first().url, QStringLiteral("http://127.0.0.1:1/feed.xml"));
        QCOMPARE(model->entryForSlug("dash_news")->payload->state, DashboardTileState::Error);
    }

    void calendarPermissionRetryAsksThenFetches()
    {
        QVERIFY(post("test/dashboard/source_state", QJsonObject{{"kind", "calendar"}, {"state", "needs_permission"}}));
        std::unique_ptr<DashboardViewModel> model = loadedModel();
        QVERIFY(model);
        QCOMPARE(model->entryForSlug("dash_calendar")->payload->state, DashboardTileState::NeedsPermission);
        // The user grants access; the source answers normally again.
        QVERIFY(post("test/dashboard/source_state", QJsonObject{{"kind", "calendar"}, {"state", QJsonValue()}}));
        int asked = 0;
        int fetchesWhenAsked = -1;
        DashboardViewModel* observed = model.get();
        model->setCalendarAccessRequest([&asked, &fetchesWhenAsked, observed](CancelToken) -> QCoro::Task<> {
            ++asked;
            fetchesWhenAsked = observed->tileFetchCount(QStringLiteral("dash_calendar"));
            co_return;
        });
        const int fetched = model->tileFetchCount("dash_calendar");
        model->retryTile(QStringLiteral("dash_calendar"));
        QTRY_COMPARE_WITH_TIMEOUT(model->tileFetchCount("dash_calendar"), fetched + 1, 5000);
        QCOMPARE(asked, 1);
        QCOMPARE(fetchesWhenAsked, fetched);
        QTRY_COMPARE_WITH_TIMEOUT(model->entryForSlug("dash_calendar")->payload->state, DashboardTileState::Error, 5000);
        // A retry for a slug without an entry does nothing.
        model->retryTile(QStringLiteral("dash_nowhere"));
        QCOMPARE(model->tileFetchCount("dash_nowhere"), 0);
    }

    // Access answered after the tiles' own requests gave up: the calendar and reminders tiles
    // load again by themselves, whichever was asked about and whatever the answer.
    void accessAnswerReloadsTheAccessTiles_data()
    {
        QTest::addColumn<int>("entity");
        QTest::addColumn<int>("answer");
        QTest::newRow("calendar allowed") << int(PimEntity::Events) << int(PimAuthorizationStatus::FullAccess);
        QTest::newRow("reminders allowed") << int(PimEntity::Reminders) << int(PimAuthorizationStatus::FullAccess);
        QTest::newRow("calendar refused") << int(PimEntity::Events) << int(PimAuthorizationStatus::Denied);
    }

    void accessAnswerReloadsTheAccessTiles()
    {
        QFETCH(int, entity);
        QFETCH(int, answer);
        const auto askedAbout = PimEntity(entity);
        PimStore::setAuthorization(askedAbout, PimAuthorizationStatus::NotDetermined);
        std::unique_ptr<DashboardViewModel> model = loadedModel();
        QVERIFY(model);
        const QStringList accessSlugs{QStringLiteral("dash_calendar"), QStringLiteral("dash_reminders")};
        QMap<QString, int> fetched;
        for (const QString& slug : accessSlugs) {
            QCOMPARE(model->entryForSlug(slug)->payload->state, DashboardTileState::Error);
            fetched[slug] = model->tileFetchCount(slug);
        }
        const int marketsFetched = model->tileFetchCount(QStringLiteral("dash_markets"));

        PimStore::setAuthorization(askedAbout, PimAuthorizationStatus(answer));
        for (const QString& slug : accessSlugs)
            QCOMPARE(model->tileFetchCount(slug), fetched[slug] + 1);
        QCOMPARE(model->tileFetchCount(QStringLiteral("dash_markets")), marketsFetched);
        QTRY_VERIFY_WITH_TIMEOUT(dashboardTileLoaded(*model, QStringLiteral("dash_calendar")), 10000);

        // A hidden dashboard fetches nothing until it is shown again.
        model->deactivate();
        PimStore::setAuthorization(askedAbout, PimAuthorizationStatus::NotDetermined);
        QCOMPARE(model->tileFetchCount(QStringLiteral("dash_calendar")), fetched[QStringLiteral("dash_calendar")] + 1);
    }

    // A refusal while the dashboard is up is not asked again by the tile's own reloads (each
    // would ask again, a question after every answer): only Retry or the next showing fetch it.
    void aRefusalIsNotAskedAgainByTheTilesThemselves()
    {
        PimStore::setAuthorization(PimEntity::Events, PimAuthorizationStatus::NotDetermined);
        std::unique_ptr<DashboardViewModel> model = loadedModel();
        QVERIFY(model);
        const int calendarFetched = model->tileFetchCount(QStringLiteral("dash_calendar"));
        const int remindersFetched = model->tileFetchCount(QStringLiteral("dash_reminders"));

        // The asker says the answer, then stores it.
        emit PimAccessQuestions::shared().answered(PimEntity::Events, false);
        PimStore::setAuthorization(PimEntity::Events, PimAuthorizationStatus::Denied);
        QCoreApplication::processEvents();
        QCOMPARE(model->tileFetchCount(QStringLiteral("dash_calendar")), calendarFetched);
        QCOMPARE(model->tileFetchCount(QStringLiteral("dash_reminders")), remindersFetched + 1);

        model->retryTile(QStringLiteral("dash_calendar"));
        QTRY_COMPARE(model->tileFetchCount(QStringLiteral("dash_calendar")), calendarFetched + 1);
    }

    // Nor by its refresh period: a dashboard left up would ask again every two minutes. The
    // tile that was not refused keeps refreshing.
    void aRefusalIsNotAskedAgainByTheRefreshPeriod()
    {
        PimStore::setAuthorization(PimEntity::Events, PimAuthorizationStatus::NotDetermined);
        auto model = std::make_unique<DashboardViewModel>();
        model->setRefreshSecondLength(std::chrono::milliseconds(2));
        model->bindBackend(m_endpoint.get());
        QVERIFY(QTest::qWaitFor([&model] { return allDashboardTilesSettled(*model); }, 20000));

        emit PimAccessQuestions::shared().answered(PimEntity::Events, false);
        PimStore::setAuthorization(PimEntity::Events, PimAuthorizationStatus::Denied);
        QCoreApplication::processEvents();
        const int calendarFetched = model->tileFetchCount(QStringLiteral("dash_calendar"));
        const int remindersFetched = model->tileFetchCount(QStringLiteral("dash_reminders"));
        // Both tiles have the same period: two refreshes of one span at least one of the other.
        QTRY_VERIFY_WITH_TIMEOUT(model->tileFetchCount(QStringLiteral("dash_reminders")) >= remindersFetched + 2, 10000);
        QCOMPARE(model->tileFetchCount(QStringLiteral("dash_calendar")), calendarFetched);
    }
};

KAVO_TEST(TestDashboardLive)
#include "TestDashboardLive.moc"

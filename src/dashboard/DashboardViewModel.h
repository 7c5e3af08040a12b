#pragma once

#include "app/BackendEndpointRef.h"
#include "app/BackendReply.h"
#include "dashboard/DashboardManifest.h"
#include "dashboard/DashboardTileKinds.h"
#include "dashboard/DashboardTilePayload.h"
#include "platform/OwnedTask.h"

#include <QDateTime>
#include <QJsonObject>
#include <QLatin1String>
#include <QList>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>

class BackendEndpoint;
class QNetworkAccessManager;

// The dashboard's data source: the backend's tile manifest, one entry per tile with its last
// payload and load state, per-tile refreshes while the dashboard is active, and the three
// settings writes (weather location, tickers, news feeds).
class DashboardViewModel : public QObject
{
    Q_OBJECT
public:
    struct TileLoadState
    {
        enum class Kind { Idle, Loading, Loaded, Failed };
        Kind kind = Kind::Idle;
        QString message;

        static TileLoadState failed(const QString& text) { return {Kind::Failed, text}; }
        bool operator==(const TileLoadState&) const = default;
    };

    struct TileEntry
    {
        DashboardManifestTile manifest;
        std::optional<DashboardTilePayload> payload;
        TileLoadState loadState;
        DashboardTileLayout layout = DashboardTileLayout::Compact;
        std::optional<QDateTime> arrivedAt;

        QString id() const { return manifest.slug; }
        bool operator==(const TileEntry&) const = default;
    };

    static constexpr int kMaxMarketSymbols = 10;
    static constexpr int kMaxNewsFeeds = 8;

    explicit DashboardViewModel(QObject* parent = nullptr);
    ~DashboardViewModel() override;

    QList<TileEntry> tiles() const { return m_tiles; }
    std::optional<TileEntry> systemVitals() const { return m_systemVitals; }
    std::optional<QString> manifestError() const { return m_manifestError; }
    bool isActive() const { return m_isActive; }
    QString userCallName() const { return m_userCallName; }

    // Remembers the backend and activates the dashboard once it has an address and a token.
    // A backend now at another address (a restart) reloads the manifest.
    void bindBackend(BackendEndpoint* backend);
    // Deactivates (the panel hid): pending refreshes stop.
    void deactivate();
    void setActive(bool active);

    QString greetingText(const QDateTime& now = QDateTime::currentDateTime()) const;
    QString subtitleText() const;
    std::optional<TileEntry> entryForSlug(const QString& slug) const;
    std::optional<TileEntry> tileEntry(const QString& slug) const { return entryForSlug(slug); }
    std::optional<TileEntry> weatherEntry() const;
    std::optional<DashboardTilePayload> weatherPayload() const { return firstPayloadOfKind(DashboardTileKindName::weather); }
    std::optional<DashboardTilePayload> calendarPayload() const { return firstPayloadOfKind(DashboardTileKindName::calendar); }
    std::optional<DashboardTilePayload> remindersPayload() const { return firstPayloadOfKind(DashboardTileKindName::reminders); }

    // Takes the tiles of a manifest (keeping payloads the tiles already have); fetches nothing.
    void applyManifest(const DashboardManifest& manifest);
    void markTileLoading(const QString& slug);
    void markTileFailed(const QString& slug, const QString& message);
    void applyTilePayload(const QString& slug, const DashboardTilePayload& payload);

    void cancelAllRefreshes();
    void retryTile(const QString& slug);
    // Calendar or reminders access was answered: those tiles, and tiles that failed before
    // saying what they show, load again while they show no data and the dashboard is active.
    void reloadTilesAfterAccessAnswer();
    // The tiles held while their access question was open load again once it is answered.
    void fetchTilesAwaitingAccess();

    QString currentWeatherLocation() const;
    QStringList currentMarketSymbols() const;
    QList<DashboardNewsFeedEntry> currentNewsFeedEntries() const;
    void setWeatherLocation(const QString& text);
    void addMarketSymbol(const QString& text);
    void removeMarketSymbol(const QString& symbol);
    void saveNewsFeeds(const QList<DashboardNewsFeedEntry>& entries);

    // The refresh period of a tile in seconds (floors: 5 for the vitals tile, 30 for others).
    static qint64 refreshPeriodSeconds(const DashboardManifestTile& tile, const std::optional<DashboardTilePayload>& payload);
    // How long one refresh "second" lasts; tests shorten it.
    void setRefreshSecondLength(std::chrono::milliseconds length) { m_refreshSecond = length; }
    // How many tile fetches went out (tests watch the refresh spacing).
    int tileFetchCount(const QString& slug) const { return m_fetchCounts.value(slug); }
    bool isWriteInFlight() const { return m_writeTask.isRunning() || !m_writeQueue.empty(); }

    // Hook of the calendar access request made before a calendar tile that needs permission is
    // fetched again; the default asks the desktop calendar store.
    using CalendarAccessRequest = std::function<QCoro::Task<>(CancelToken)>;
    void setCalendarAccessRequest(CalendarAccessRequest request) { m_calendarAccessRequest = std::move(request); }

signals:
    void tilesChanged();
    void systemVitalsChanged();
    void manifestErrorChanged();
    void isActiveChanged();
    void userCallNameChanged();

private:
    struct PendingWrite
    {
        QString path;
        QJsonObject body;
        QString slug;
        const char* failureText;
    };

    std::optional<DashboardTilePayload> firstPayloadOfKind(QLatin1String kind) const;
    TileEntry makeTileEntry(const DashboardManifestTile& tile) const;
    template<typename Change> void changeEntry(const QString& slug, Change change);
    void setManifestError(const std::optional<QString>& error);

    void startManifestLoad();
    void startProfileLoad();
    void startFetch(const DashboardManifestTile& tile, bool askCalendarAccessFirst = false);
    void resumeTiles();
    void scheduleRefresh(const DashboardManifestTile& tile, const std::optional<DashboardTilePayload>& payload);
    void enqueueWrite(PendingWrite write);

    QCoro::Task<BackendReply> sendDashboardRequest(CancelToken token, QString path, QByteArray method,
                                                   std::optional<QJsonObject> body, std::chrono::milliseconds timeout);
    QCoro::Task<> loadManifest(CancelToken token);
    QCoro::Task<> loadProfile(CancelToken token);
    QCoro::Task<> fetchTile(CancelToken token, DashboardManifestTile tile);
    QCoro::Task<> drainWrites(CancelToken token);

    QList<TileEntry> m_tiles;
    std::optional<TileEntry> m_systemVitals;
    std::optional<QString> m_manifestError;
    bool m_isActive = false;
    bool m_hasLoadedOnce = false;
    BackendEndpointRef m_backend;
    std::optional<QUrl> m_boundBaseURL;
    QMap<QString, QString> m_layoutOverrides;
    QString m_userCallName;
    std::chrono::milliseconds m_refreshSecond{1000};
    QMap<QString, int> m_fetchCounts;
    // Tiles whose source failed while their access question was open, with what it said.
    QHash<QString, DashboardTilePayload> m_tilesAwaitingAccess;
    // Accesses refused while the dashboard is up: their tiles are not fetched again by themselves
    // (each fetch would ask again), only by Retry or the next showing.
    std::set<PimEntity> m_refusedWhileShown;
    bool fetchesByItself(const TileEntry& entry) const;
    CalendarAccessRequest m_calendarAccessRequest;
    // Tickers and feeds as the last queued write leaves them, until the queue drains.
    std::optional<QStringList> m_pendingMarketSymbols;
    std::optional<QString> m_pendingWeatherLocation;
    std::deque<PendingWrite> m_writeQueue;
    QNetworkAccessManager* m_session = nullptr;

    // Tasks last, so they are cancelled before the state they write goes away.
    std::map<QString, std::unique_ptr<OwnedTask>> m_refreshTasks;
    std::map<QString, std::unique_ptr<OwnedTask>> m_fetchTasks;
    OwnedTask m_profileTask;
    OwnedTask m_writeTask;
    OwnedTask m_manifestTask;
};

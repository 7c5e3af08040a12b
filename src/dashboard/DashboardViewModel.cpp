#include "dashboard/DashboardViewModel.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendRequest.h"
#include "app/BackendURL.h"
#include "bridge/CalendarService.h"
#include "dashboard/DashboardTileKinds.h"
#include "platform/JsonMembers.h"
#include "platform/Log.h"
#include "platform/PimAccessQuestions.h"
#include "platform/PimStore.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QTime>

#include <algorithm>
#include <utility>

KAVO_LOGGING_CATEGORY(dashboardViewModelLog, "DashboardViewModel")

namespace {

const QString kDashboardVitalsSlug = QStringLiteral("dash_system");
constexpr std::chrono::milliseconds kDashboardTileTimeout{18000};
constexpr std::chrono::milliseconds kDashboardManifestTimeout{30000};
constexpr qint64 kDashboardDefaultRefreshSeconds = 300;
// Bounds a backend's interval so the sleep stays well inside a 32-bit millisecond timer.
constexpr qint64 kDashboardMaxRefreshSeconds = 24 * 3600;

QString trimmedDashboardText(const std::optional<QString>& text)
{
    return text ? text->trimmed() : QString();
}

// A calendar or reminders tile that failed while the person is still being asked, or is yet to be
// asked, for that access:
// the backend stopped waiting for the bridge, not the source.
bool dashboardTileAwaitsAccessAnswer(const DashboardTilePayload& payload)
{
    if (payload.state != DashboardTileState::Error)
        return false;
    const std::optional<PimEntity> access = dashboardTileKind(payload.kind).access;
    return access && PimAccessQuestions::shared().isPending(*access);
}

} // namespace

DashboardViewModel::DashboardViewModel(QObject* parent)
    : QObject(parent)
    , m_session(makeLoopbackSession(this))
{
    m_calendarAccessRequest = [](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<std::optional<QString>> asking = CalendarService::shared().requestCalendarAccessInteractively();
        co_await token.task(std::move(asking));
    };
    // An access question may be answered after the tile's own request gave up. The bridge asks
    // one question at a time, holding back the other tile's request meanwhile, so every answer
    // reloads both tiles.
    for (const PimEntity entity : {PimEntity::Events, PimEntity::Reminders})
        UserDefaults::standard().observe(PimStore::authorizationKey(entity), this, [this] { reloadTilesAfterAccessAnswer(); });
    // A refusal is noted at once, before the asker stores it (which reloads the access tiles);
    // the fetch is queued, as the answer is stored only after the question closes.
    connect(&PimAccessQuestions::shared(), &PimAccessQuestions::answered, this, [this](PimEntity entity, bool granted) {
        if (!granted && m_isActive)
            m_refusedWhileShown.insert(entity);
        QMetaObject::invokeMethod(this, &DashboardViewModel::fetchTilesAwaitingAccess, Qt::QueuedConnection);
    });
}

DashboardViewModel::~DashboardViewModel() = default;

void DashboardViewModel::bindBackend(BackendEndpoint* backend)
{
    m_backend = backend;
    if (!backend)
        return;
    const std::optional<QUrl> base = baseURLOf(backend);
    if (!base || endpointAuthToken(backend).isEmpty())
        return;
    if (m_isActive) {
        // A restarted backend listens elsewhere: take the manifest again from the new address.
        if (m_boundBaseURL != base) {
            m_boundBaseURL = base;
            startManifestLoad();
        }
        return;
    }
    m_boundBaseURL = base;
    setActive(true);
    if (m_hasLoadedOnce && !m_tiles.isEmpty())
        resumeTiles();
    else
        startManifestLoad();
    startProfileLoad();
}

void DashboardViewModel::setActive(bool active)
{
    if (m_isActive == active)
        return;
    m_isActive = active;
    if (!active)
        m_refusedWhileShown.clear();
    emit isActiveChanged();
}

void DashboardViewModel::deactivate()
{
    setActive(false);
    cancelAllRefreshes();
}

// --- derived values

QString DashboardViewModel::greetingText(const QDateTime& now) const
{
    const int hour = now.time().hour();
    QString greeting;
    if (hour < 5 || hour >= 18)
        greeting = tr("Good evening");
    else if (hour < 12)
        greeting = tr("Good morning");
    else
        greeting = tr("Good afternoon");
    if (m_userCallName.isEmpty())
        return greeting;
    return greeting + QStringLiteral(", ") + m_userCallName + QStringLiteral(".");
}

QString DashboardViewModel::subtitleText() const
{
    const QString fallback = tr("A quick overview — scan the tiles, then follow up in chat when you need to.");
    const std::optional<DashboardTilePayload> calendar = calendarPayload();
    if (!calendar || !calendar->events || calendar->events->isEmpty())
        return fallback;
    const DashboardCalendarEvent& first = calendar->events->first();
    if (first.title.isEmpty())
        return fallback;
    QString text = tr("Next: ") + first.title;
    const QString until = trimmedDashboardText(first.relativeUntil);
    if (!until.isEmpty())
        text += QLatin1Char(' ') + until;
    return text;
}

std::optional<DashboardViewModel::TileEntry> DashboardViewModel::entryForSlug(const QString& slug) const
{
    if (m_systemVitals && m_systemVitals->manifest.slug == slug)
        return m_systemVitals;
    for (const TileEntry& entry : m_tiles) {
        if (entry.manifest.slug == slug)
            return entry;
    }
    return std::nullopt;
}

std::optional<DashboardViewModel::TileEntry> DashboardViewModel::weatherEntry() const
{
    for (const TileEntry& entry : m_tiles) {
        if (entry.manifest.slug == QLatin1String("dash_weather"))
            return entry;
    }
    return std::nullopt;
}

std::optional<DashboardTilePayload> DashboardViewModel::firstPayloadOfKind(QLatin1String kind) const
{
    for (const TileEntry& entry : m_tiles) {
        if (entry.payload && entry.payload->kind == kind)
            return entry.payload;
    }
    return std::nullopt;
}

// --- entry state

template<typename Change>
void DashboardViewModel::changeEntry(const QString& slug, Change change)
{
    if (m_systemVitals && m_systemVitals->manifest.slug == slug) {
        change(*m_systemVitals);
        emit systemVitalsChanged();
        return;
    }
    for (TileEntry& entry : m_tiles) {
        if (entry.manifest.slug == slug) {
            change(entry);
            emit tilesChanged();
            return;
        }
    }
}

void DashboardViewModel::markTileLoading(const QString& slug)
{
    changeEntry(slug, [](TileEntry& entry) { entry.loadState = TileLoadState{TileLoadState::Kind::Loading, {}}; });
}

void DashboardViewModel::markTileFailed(const QString& slug, const QString& message)
{
    changeEntry(slug, [&message](TileEntry& entry) { entry.loadState = TileLoadState::failed(message); });
}

void DashboardViewModel::applyTilePayload(const QString& slug, const DashboardTilePayload& payload)
{
    changeEntry(slug, [&payload](TileEntry& entry) {
        entry.payload = payload;
        entry.loadState = TileLoadState{TileLoadState::Kind::Loaded, {}};
        entry.arrivedAt = QDateTime::currentDateTime();
    });
}

void DashboardViewModel::setManifestError(const std::optional<QString>& error)
{
    if (m_manifestError == error)
        return;
    m_manifestError = error;
    emit manifestErrorChanged();
}

DashboardViewModel::TileEntry DashboardViewModel::makeTileEntry(const DashboardManifestTile& tile) const
{
    TileEntry entry;
    entry.manifest = tile;
    const std::optional<QString> layoutName =
        m_layoutOverrides.contains(tile.slug) ? std::optional<QString>(m_layoutOverrides.value(tile.slug)) : tile.layout;
    entry.layout = dashboardTileLayoutFromManifestValue(layoutName);
    if (const std::optional<TileEntry> existing = entryForSlug(tile.slug)) {
        entry.payload = existing->payload;
        entry.arrivedAt = existing->arrivedAt;
    }
    return entry;
}

// --- requests

QCoro::Task<BackendReply> DashboardViewModel::sendDashboardRequest(CancelToken token, QString path, QByteArray method,
                                                                   std::optional<QJsonObject> body,
                                                                   std::chrono::milliseconds timeout)
{
    // Base URL and token are read as each request starts, so a restarted backend is followed.
    const std::optional<BackendConnection> connection = connectionNow(m_backend.data());
    if (!connection)
        co_return BackendReply{};
    const std::optional<QUrl> url = backendURL(path, connection->baseURL);
    if (!url)
        co_return BackendReply{};
    BackendRequest request = makeBackendRequest(*connection, *url, method);
    request.timeout = timeout;
    if (body)
        request.jsonBody = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    QPointer<QNetworkAccessManager> session = m_session;
    QCoro::Task<BackendReply> sending = sendBackendRequest(token, session, request);
    co_return co_await token.task(std::move(sending));
}

void DashboardViewModel::startManifestLoad()
{
    m_manifestTask.start([this](CancelToken token) { return loadManifest(token); });
}

QCoro::Task<> DashboardViewModel::loadManifest(CancelToken token)
{
    if (!m_backend || !baseURLOf(m_backend))
        co_return;
    setManifestError(std::nullopt);
    QCoro::Task<BackendReply> sending =
        sendDashboardRequest(token, QStringLiteral("dashboard/manifest"), "GET", std::nullopt, kDashboardManifestTimeout);
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!reply.status) {
        qCCritical(dashboardViewModelLog, "manifest fetch failed: %s",
                   qUtf8Printable(Log::privateValue(reply.error.value_or(QStringLiteral("no reply")))));
        setManifestError(tr("Could not load dashboard."));
        co_return;
    }
    if (!reply.isSuccess()) {
        setManifestError(tr("Could not load dashboard manifest."));
        co_return;
    }
    const std::optional<QJsonObject> object = jsonObjectOf(reply.data.value_or(QByteArray()));
    std::optional<DashboardManifest> manifest;
    if (object)
        manifest = DashboardManifest::fromJson(*object);
    if (!manifest) {
        qCCritical(dashboardViewModelLog, "manifest fetch failed: %s",
                   qUtf8Printable(Log::privateValue(QStringLiteral("the manifest did not decode"))));
        setManifestError(tr("Could not load dashboard."));
        co_return;
    }
    applyManifest(*manifest);
    cancelAllRefreshes();
    for (const TileEntry& entry : m_tiles)
        startFetch(entry.manifest);
    if (m_systemVitals)
        startFetch(m_systemVitals->manifest);
}

void DashboardViewModel::applyManifest(const DashboardManifest& manifest)
{
    m_layoutOverrides = manifest.tileLayoutOverrides.value_or(QMap<QString, QString>());
    QList<TileEntry> built;
    for (const DashboardManifestTile& tile : manifest.tiles)
        built.append(makeTileEntry(tile));
    std::optional<TileEntry> vitals;
    QList<TileEntry> others;
    for (const TileEntry& entry : built) {
        if (entry.manifest.slug == kDashboardVitalsSlug) {
            if (!vitals)
                vitals = entry;
        } else {
            others.append(entry);
        }
    }
    m_systemVitals = vitals;
    m_tiles = others;
    m_hasLoadedOnce = true;
    emit systemVitalsChanged();
    emit tilesChanged();
}

void DashboardViewModel::startProfileLoad()
{
    m_profileTask.start([this](CancelToken token) { return loadProfile(token); });
}

QCoro::Task<> DashboardViewModel::loadProfile(CancelToken token)
{
    if (!m_backend || !baseURLOf(m_backend))
        co_return;
    QCoro::Task<BackendReply> sending =
        sendDashboardRequest(token, QStringLiteral("workspace/profile"), "GET", std::nullopt, kDashboardManifestTimeout);
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!reply.isSuccess())
        co_return;
    const std::optional<QJsonObject> object = jsonObjectOf(reply.data.value_or(QByteArray()));
    if (!object || object->isEmpty() || !object->value(QStringLiteral("user")).isObject())
        co_return;
    const QJsonObject user = object->value(QStringLiteral("user")).toObject();
    const QString callAs = user.value(QStringLiteral("call_as")).toString().trimmed();
    const QStringList nameParts =
        user.value(QStringLiteral("name")).toString().trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString name = callAs;
    if (name.isEmpty() && !nameParts.isEmpty())
        name = nameParts.first();
    if (name != m_userCallName) {
        m_userCallName = name;
        emit userCallNameChanged();
    }
}

// --- fetch and refresh

void DashboardViewModel::startFetch(const DashboardManifestTile& tile, bool askCalendarAccessFirst)
{
    std::unique_ptr<OwnedTask>& task = m_fetchTasks[tile.slug];
    if (!task)
        task = std::make_unique<OwnedTask>();
    task->start([this, tile, askCalendarAccessFirst](CancelToken token) -> QCoro::Task<> {
        if (askCalendarAccessFirst && m_calendarAccessRequest) {
            QCoro::Task<> asking = m_calendarAccessRequest(token);
            co_await token.task(std::move(asking));
        }
        QCoro::Task<> fetching = fetchTile(token, tile);
        co_await token.task(std::move(fetching));
    });
}

QCoro::Task<> DashboardViewModel::fetchTile(CancelToken token, DashboardManifestTile tile)
{
    const QString slug = tile.slug;
    if (!m_backend || !baseURLOf(m_backend)) {
        // The backend is restarting: try again one period later instead of stopping.
        const std::optional<TileEntry> current = entryForSlug(slug);
        scheduleRefresh(tile, current ? current->payload : std::nullopt);
        co_return;
    }
    const std::optional<TileEntry> before = entryForSlug(slug);
    const bool firstLoad = !before || !before->payload;
    if (firstLoad)
        markTileLoading(slug);
    m_fetchCounts[slug] += 1;
    QString path = tile.url;
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    QCoro::Task<BackendReply> sending = sendDashboardRequest(token, path, "GET", std::nullopt, kDashboardTileTimeout);
    const BackendReply reply = co_await token.task(std::move(sending));

    std::optional<QString> failure;
    std::optional<DashboardTilePayload> payload;
    if (!reply.sent) {
        const std::optional<TileEntry> current = entryForSlug(slug);
        scheduleRefresh(tile, current ? current->payload : std::nullopt);
        co_return;
    }
    if (!reply.status) {
        failure = reply.error.value_or(tr("Could not connect to the server."));
    } else if (*reply.status == 404) {
        failure = tr("Tile disabled in Settings");
    } else if (!reply.isSuccess()) {
        failure = QStringLiteral("HTTP %1").arg(*reply.status);
    } else {
        payload = DashboardTilePayload::fromJsonBytes(reply.data.value_or(QByteArray()));
        if (!payload)
            failure = tr("The data couldn’t be read because it isn’t in the correct format.");
    }
    if (payload && dashboardTileAwaitsAccessAnswer(*payload)) {
        // It keeps what it shows (loading, on a first load) until the answer fetches it again.
        m_tilesAwaitingAccess.insert(slug, *payload);
        co_return;
    }
    m_tilesAwaitingAccess.remove(slug);
    if (payload) {
        applyTilePayload(slug, *payload);
        scheduleRefresh(tile, payload);
        co_return;
    }
    if (firstLoad) {
        markTileFailed(slug, failure.value_or(QString()));
        co_return;
    }
    const std::optional<TileEntry> current = entryForSlug(slug);
    scheduleRefresh(tile, current ? current->payload : std::nullopt);
}

qint64 DashboardViewModel::refreshPeriodSeconds(const DashboardManifestTile& tile,
                                                const std::optional<DashboardTilePayload>& payload)
{
    qint64 interval = kDashboardDefaultRefreshSeconds;
    if (tile.refreshSeconds && *tile.refreshSeconds >= 1)
        interval = *tile.refreshSeconds;
    else if (payload && payload->cacheTTLSeconds && *payload->cacheTTLSeconds > 0)
        interval = *payload->cacheTTLSeconds;
    const qint64 floor = tile.slug == kDashboardVitalsSlug ? 5 : 30;
    return std::min(std::max(interval, floor), kDashboardMaxRefreshSeconds);
}

void DashboardViewModel::scheduleRefresh(const DashboardManifestTile& tile,
                                         const std::optional<DashboardTilePayload>& payload)
{
    std::unique_ptr<OwnedTask>& task = m_refreshTasks[tile.slug];
    if (!task)
        task = std::make_unique<OwnedTask>();
    task->cancel();
    if (!m_isActive)
        return;
    const std::chrono::milliseconds delay = m_refreshSecond * refreshPeriodSeconds(tile, payload);
    task->start([this, tile, delay](CancelToken token) -> QCoro::Task<> {
        co_await token.sleep(delay);
        if (!m_isActive)
            co_return;
        // A refresh is the tile's own reload: a refused access would be asked again.
        const std::optional<TileEntry> entry = entryForSlug(tile.slug);
        if (entry && !fetchesByItself(*entry))
            co_return;
        startFetch(tile);
    });
}

void DashboardViewModel::cancelAllRefreshes()
{
    for (auto& [slug, task] : m_refreshTasks)
        task->cancel();
    m_refreshTasks.clear();
}

void DashboardViewModel::resumeTiles()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const TileEntry& entry : m_tiles) {
        if (!entry.payload || entry.payload->isStale(now))
            startFetch(entry.manifest);
        else
            scheduleRefresh(entry.manifest, entry.payload);
    }
    if (m_systemVitals) {
        if (!m_systemVitals->payload || m_systemVitals->payload->isStale(now))
            startFetch(m_systemVitals->manifest);
        else
            scheduleRefresh(m_systemVitals->manifest, m_systemVitals->payload);
    }
}

void DashboardViewModel::retryTile(const QString& slug)
{
    if (m_systemVitals && m_systemVitals->manifest.slug == slug) {
        startFetch(m_systemVitals->manifest);
        return;
    }
    for (const TileEntry& entry : m_tiles) {
        if (entry.manifest.slug != slug)
            continue;
        const bool needsCalendarAccess = entry.payload && dashboardTileShowsCalendar(*entry.payload)
            && entry.payload->state == DashboardTileState::NeedsPermission;
        startFetch(entry.manifest, needsCalendarAccess);
        return;
    }
}

void DashboardViewModel::reloadTilesAfterAccessAnswer()
{
    if (!m_isActive)
        return;
    for (const TileEntry& entry : std::as_const(m_tiles)) {
        // A tile that failed before it said what it shows may be one of them too.
        const bool showsNoData = entry.payload
            ? entry.payload->state != DashboardTileState::Ok && entry.payload->state != DashboardTileState::Empty
            : entry.loadState.kind == TileLoadState::Kind::Failed;
        const bool asksForAccess = !entry.payload || dashboardTileKind(entry.payload->kind).access.has_value();
        if (showsNoData && asksForAccess && fetchesByItself(entry))
            startFetch(entry.manifest);
    }
}

void DashboardViewModel::fetchTilesAwaitingAccess()
{
    const QHash<QString, DashboardTilePayload> waiting = std::exchange(m_tilesAwaitingAccess, {});
    if (!m_isActive)
        return;
    for (const TileEntry& entry : std::as_const(m_tiles)) {
        const auto held = waiting.constFind(entry.manifest.slug);
        if (held == waiting.cend())
            continue;
        // Refused, it would ask again as it is fetched: it says that access is needed, with the
        // control that asks again. Its source only failed because it waited for that answer.
        const std::optional<PimEntity> access = dashboardTileKind(held->kind).access;
        if (access && m_refusedWhileShown.contains(*access)) {
            DashboardTilePayload refused = *held;
            refused.state = DashboardTileState::NeedsPermission;
            refused.message = tr("%1 access is needed.").arg(held->title.value_or(entry.manifest.title));
            applyTilePayload(entry.manifest.slug, refused);
        } else if (fetchesByItself(entry))
            startFetch(entry.manifest);
    }
}

bool DashboardViewModel::fetchesByItself(const TileEntry& entry) const
{
    const std::optional<PimEntity> access =
        dashboardTileKind(entry.payload ? entry.payload->kind : entry.manifest.slug).access;
    return !access || !m_refusedWhileShown.contains(*access);
}

// --- settings writes

QString DashboardViewModel::currentWeatherLocation() const
{
    if (m_pendingWeatherLocation)
        return *m_pendingWeatherLocation;
    const std::optional<DashboardTilePayload> weather = weatherPayload();
    return weather ? trimmedDashboardText(weather->configDefaultLocation) : QString();
}

QStringList DashboardViewModel::currentMarketSymbols() const
{
    if (m_pendingMarketSymbols)
        return *m_pendingMarketSymbols;
    const std::optional<DashboardTilePayload> markets = firstPayloadOfKind(DashboardTileKindName::markets);
    if (!markets)
        return {};
    if (markets->configSymbols && !markets->configSymbols->isEmpty())
        return *markets->configSymbols;
    QStringList symbols;
    for (const DashboardMarketRow& row : markets->rows.value_or(QList<DashboardMarketRow>())) {
        if (row.symbol)
            symbols.append(*row.symbol);
    }
    return symbols;
}

QList<DashboardNewsFeedEntry> DashboardViewModel::currentNewsFeedEntries() const
{
    std::optional<DashboardTilePayload> source;
    for (const TileEntry& entry : m_tiles) {
        if (entry.manifest.slug == QLatin1String("dash_news")) {
            source = entry.payload;
            break;
        }
    }
    if (!source)
        source = firstPayloadOfKind(DashboardTileKindName::news);
    if (!source)
        return DashboardNewsFeedEntry::defaultFeeds();
    return source->configuredNewsFeedEntries();
}

void DashboardViewModel::setWeatherLocation(const QString& text)
{
    const QString location = text.trimmed();
    if (location == currentWeatherLocation())
        return;
    m_pendingWeatherLocation = location;
    enqueueWrite({QStringLiteral("dashboard/weather-location"), QJsonObject{{QStringLiteral("default_location"), location}},
                  QStringLiteral("dash_weather"), "weather location update failed"});
}

void DashboardViewModel::addMarketSymbol(const QString& text)
{
    const QString symbol = text.trimmed().toUpper();
    QStringList symbols = currentMarketSymbols();
    if (symbol.isEmpty() || symbols.contains(symbol) || symbols.size() >= kMaxMarketSymbols)
        return;
    symbols.append(symbol);
    m_pendingMarketSymbols = symbols;
    enqueueWrite({QStringLiteral("dashboard/market-symbols"),
                  QJsonObject{{QStringLiteral("symbols"), QJsonArray::fromStringList(symbols)}},
                  QStringLiteral("dash_markets"), "market symbols update failed"});
}

void DashboardViewModel::removeMarketSymbol(const QString& symbol)
{
    const QStringList symbols = currentMarketSymbols();
    QStringList remaining = symbols;
    remaining.removeAll(symbol);
    if (remaining.isEmpty() || remaining.size() >= symbols.size())
        return;
    m_pendingMarketSymbols = remaining;
    enqueueWrite({QStringLiteral("dashboard/market-symbols"),
                  QJsonObject{{QStringLiteral("symbols"), QJsonArray::fromStringList(remaining)}},
                  QStringLiteral("dash_markets"), "market symbols update failed"});
}

void DashboardViewModel::saveNewsFeeds(const QList<DashboardNewsFeedEntry>& entries)
{
    QJsonArray feeds;
    for (const DashboardNewsFeedEntry& entry : entries) {
        DashboardNewsFeedEntry cleaned;
        cleaned.title = entry.title.trimmed();
        cleaned.url = entry.url.trimmed();
        if (!cleaned.url.isEmpty())
            feeds.append(cleaned.toJson());
    }
    if (feeds.isEmpty() || feeds.size() > kMaxNewsFeeds)
        return;
    enqueueWrite({QStringLiteral("dashboard/news-feeds"), QJsonObject{{QStringLiteral("feeds"), feeds}},
                  QStringLiteral("dash_news"), "news feeds update failed"});
}

void DashboardViewModel::enqueueWrite(PendingWrite write)
{
    m_writeQueue.push_back(std::move(write));
    if (!m_writeTask.isRunning())
        m_writeTask.start([this](CancelToken token) { return drainWrites(token); });
}

QCoro::Task<> DashboardViewModel::drainWrites(CancelToken token)
{
    // One write at a time, in order, so a second ticker added quickly builds on the first.
    while (!m_writeQueue.empty()) {
        const PendingWrite write = m_writeQueue.front();
        m_writeQueue.pop_front();
        QCoro::Task<BackendReply> sending =
            sendDashboardRequest(token, write.path, "POST", write.body, kDashboardManifestTimeout);
        const BackendReply reply = co_await token.task(std::move(sending));
        if (!reply.sent)
            continue;
        std::optional<DashboardTilePayload> payload;
        if (reply.isSuccess())
            payload = DashboardTilePayload::fromJsonBytes(reply.data.value_or(QByteArray()));
        if (payload)
            applyTilePayload(write.slug, *payload);
        else
            qCCritical(dashboardViewModelLog, "%s", write.failureText);
    }
    m_pendingMarketSymbols.reset();
    m_pendingWeatherLocation.reset();
}

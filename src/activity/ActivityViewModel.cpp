#include "activity/ActivityViewModel.h"

#include "activity/ActivityNotesArchive.h"
#include "activity/ActivityProjectWorkspace.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendRequest.h"
#include "app/LoopbackEventStream.h"
#include "app/EventStreamSlices.h"
#include "app/KavoNotifications.h"
#include "app/SseParser.h"
#include "app/VaultWorkspaceReload.h"
#include "platform/Log.h"
#include "platform/Notifications.h"
#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QStringView>
#include <QTimer>

#include <algorithm>
#include <vector>
#include <memory>
#include <utility>

KAVO_LOGGING_CATEGORY(lcActivityViewModel, "ActivityViewModel")

namespace {

std::chrono::milliseconds doubledDelay(std::chrono::milliseconds delay, std::chrono::milliseconds limit)
{
    return std::min(delay * 2, limit);
}

} // namespace

ActivityViewModel::ActivityViewModel(QObject* parent)
    : QObject(parent)
    , m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
    , m_archive(std::make_unique<ActivityNotesArchive>(*this))
    , m_workspace(std::make_unique<ActivityProjectWorkspace>(*this))
{
    const QStringList seen = loadSeenIDs();
    m_seenOrder = seen;
    m_seenItemIDs = QSet<QString>(seen.cbegin(), seen.cend());
    Notifications::addObserver(KavoNotification::backendDataReplaced, this,
                               [this](const Notification&) { readReplacedStore(); });
}

ActivityViewModel::~ActivityViewModel() = default;

void ActivityViewModel::setClock(Clock clock)
{
    if (clock)
        m_clock = std::move(clock);
}

ActivityViewModel::ApproveObservationResult ActivityViewModel::ApproveObservationResult::failed(ApproveObservationFailure::Kind kind)
{
    ApproveObservationResult result;
    result.failure = ApproveObservationFailure::of(kind);
    return result;
}

// --- lifecycle -------------------------------------------------------------------------------

void ActivityViewModel::start(BackendEndpoint* backend)
{
    stop();
    m_backend = backend;
    const std::optional<Connection> connection = currentConnection();
    if (!connection)
        return;
    m_started = true;
    const quint64 generation = ++m_streamGeneration;
    m_batchSubscription = new QObject(this);
    m_eventThrottle.subscribe(m_batchSubscription, [this, generation](const QList<StreamPayload>& batch) {
        QStringList payloads;
        payloads.reserve(batch.size());
        for (const StreamPayload& payload : batch) {
            if (payload.generation == generation)
                payloads.append(payload.text);
        }
        applyEventBatch(payloads);
    });
    m_startSnapshot = *connection;
    m_sseTask.start([this, generation](CancelToken token) { return runActivityStream(token, generation); });
    m_staleTask.start([this](CancelToken token) { return runStalePrune(token); });
    m_proactiveTask.start([this](CancelToken token) { return runInboxPolling(token); });
}

void ActivityViewModel::stop()
{
    m_replacedStoreTask.cancel();
    m_sseTask.cancel();
    m_pollTask.cancel();
    m_staleTask.cancel();
    m_proactiveTask.cancel();
    m_started = false;
    m_startSnapshot.reset();
    ++m_streamGeneration;
    delete m_batchSubscription;
    m_batchSubscription = nullptr;
    m_eventThrottle.reset();
    m_seenProactiveIDs.clear();

    setInboxItems({});
    setInboxError(std::nullopt);
    setInboxLoading(false);

    m_archive->reset();

    setConnected(false);
}

std::optional<ActivityViewModel::Connection> ActivityViewModel::currentConnection() const
{
    if (!m_backend)
        return std::nullopt;
    const std::optional<QUrl> baseURL = baseURLOf(m_backend);
    if (!baseURL || !baseURL->isValid())
        return std::nullopt;
    return Connection{*baseURL, endpointAuthToken(m_backend)};
}

void ActivityViewModel::setConnected(bool connected)
{
    if (m_connected == connected)
        return;
    m_connected = connected;
    emit connectedChanged(connected);
}

// --- requests --------------------------------------------------------------------------------

QCoro::Task<BackendReply> ActivityViewModel::sendActivityRequest(CancelToken token, QUrl baseURL, QString authToken,
                                                                 QString path, QueryItems query, QByteArray method,
                                                                 std::optional<QJsonObject> body, bool rewriteLocalhost)
{
    QUrl base = baseURL;
    if (rewriteLocalhost)
        base = loopbackNormalizedURL(baseURL);
    const std::optional<QUrl> joined = backendURL(path, std::optional<QUrl>(base));
    BackendReply unsent;
    if (!joined) {
        unsent.error = QStringLiteral("no backend address");
        co_return unsent;
    }
    BackendRequest request;
    request.method = method;
    request.url = withQueryItems(*joined, query);
    request.origin = base;
    request.authToken = authToken;
    if (body)
        request.jsonBody = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    request.timeout = kBackendRequestTimeout;
    const QPointer<QNetworkAccessManager> session = sharedLoopbackSession();
    QCoro::Task<BackendReply> sending = sendBackendRequest(token, session, request);
    BackendReply reply = co_await token.task(std::move(sending));
    if (!reply.status && !reply.error)
        reply.error = QStringLiteral("no reply");
    co_return reply;
}

// --- a replaced store ------------------------------------------------------------------------

void ActivityViewModel::readReplacedStore()
{
    // The notes shown came from the store a restore replaced: the vault reads them again, and
    // what it reads now is shown, also when the restored store holds none.
    m_workspace->storeReplaced();
    postVaultWorkspaceShouldReload();
    const std::optional<Connection> connection = currentConnection();
    if (!m_started || !connection)
        return;
    m_replacedStoreTask.start([this, connection = *connection](CancelToken token) {
        return readReplacedLists(token, connection);
    });
}

QCoro::Task<> ActivityViewModel::readReplacedLists(CancelToken token, Connection connection)
{
    // The feed's recent work, the inbox and the archived and deleted notes as the store has them.
    co_await token.task(fetchActivitySnapshot(token, connection.baseURL, connection.authToken));
    co_await token.task(loadInbox(token, connection.baseURL, connection.authToken));
    co_await token.task(loadArchivedInbox(token, connection.baseURL, connection.authToken));
    co_await token.task(loadDeletedVaultItems(token, connection.baseURL, connection.authToken));
}

// --- snapshot --------------------------------------------------------------------------------

// Asked for once the stream is open at the backend (or its first attempt is over): a snapshot
// answered before the backend had the stream would miss what ended in between, for good.
void ActivityViewModel::takeStartSnapshot()
{
    if (!m_startSnapshot)
        return;
    const Connection first = *std::exchange(m_startSnapshot, std::nullopt);
    m_pollTask.start([this, first](CancelToken token) { return fetchActivitySnapshot(token, first.baseURL, first.authToken); });
}

QCoro::Task<> ActivityViewModel::fetchActivitySnapshot(CancelToken token, QUrl baseURL, QString authToken)
{
    const QPointer<ActivityViewModel> self = this;
    if (m_snapshotsInFlight++ == 0)
        m_itemsSinceSnapshotRequest.clear();
    // Also when the request is cancelled or the model goes first.
    const auto landed = qScopeGuard([self] {
        if (self && --self->m_snapshotsInFlight == 0)
            self->m_itemsSinceSnapshotRequest.clear();
    });
    QCoro::Task<BackendReply> sending =
        sendActivityRequest(token, baseURL, authToken, QStringLiteral("activity/status"), {}, "GET", std::nullopt);
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!self)
        co_return;
    if (!reply.status) {
        qCCritical(lcActivityViewModel, "Activity snapshot error: %s", qUtf8Printable(Log::privateValue(reply.error.value_or(QString()))));
        co_return;
    }
    // Only a successful reply is activity: an error body never replaces the lists.
    if (!reply.isSuccess()) {
        const QString description = QStringLiteral("HTTP ") + QString::number(*reply.status);
        qCCritical(lcActivityViewModel, "Activity snapshot error: %s", qUtf8Printable(Log::privateValue(description)));
        co_return;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(reply.data.value_or(QByteArray()), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        qCCritical(lcActivityViewModel, "Activity snapshot error: %s", qUtf8Printable(Log::privateValue(parseError.errorString())));
        co_return;
    }
    if (!document.isObject()) {
        qCCritical(lcActivityViewModel, "Activity snapshot: invalid JSON root");
        co_return;
    }
    applyActivitySnapshot(document.object());
}

void ActivityViewModel::applyActivitySnapshot(const QJsonObject& snapshot)
{
    const qint64 now = m_clock();
    const QList<ActivityItem> recentBefore = m_recentItems;
    const QJsonValue active = snapshot.value(QStringLiteral("active"));
    if (active.isArray()) {
        for (const QJsonValue& element : active.toArray()) {
            if (!element.isObject())
                continue;
            const std::optional<ActivityItem> item = parseActivityItem(element.toObject(), now);
            // A finished entry is not running work: it would sit in the live map for good.
            if (!item || isTerminalActivityState(item->state))
                continue;
            m_activeByKey.insert(activeItemKey(*item), *item);
        }
    }
    const QJsonValue recent = snapshot.value(QStringLiteral("recent"));
    if (recent.isArray()) {
        QList<ActivityItem> parsed;
        for (const QJsonValue& element : recent.toArray()) {
            if (!element.isObject())
                continue;
            if (std::optional<ActivityItem> item = parseActivityItem(element.toObject(), now))
                parsed.append(std::move(*item));
        }
        QList<ActivityItem> coalesced = coalesceRecentItems(parsed);
        if (coalesced.size() > maxRecent)
            coalesced.remove(0, coalesced.size() - maxRecent);
        setRecentItems(std::move(coalesced));
        dropEndedActiveItems();
    }
    for (const ActivityItem& item : std::as_const(m_itemsSinceSnapshotRequest))
        applyLiveItem(item);
    if (m_recentItems != recentBefore)
        emit recentItemsChanged();
    refreshActiveItems();
}

// Work the snapshot's recent list shows ended is no longer running, whatever the live map last heard.
void ActivityViewModel::dropEndedActiveItems()
{
    QSet<QString> seen; // the newest entry of a key tells
    for (qsizetype i = m_recentItems.size() - 1; i >= 0; --i) {
        const QString& key = m_recentKeys.at(i);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        if (isTerminalActivityState(m_recentItems.at(i).state))
            m_activeByKey.remove(key);
    }
}

// --- stream ----------------------------------------------------------------------------------

QCoro::Task<> ActivityViewModel::runActivityStream(CancelToken token, quint64 generation)
{
    std::chrono::milliseconds delay = m_timings.reconnectInitialDelay;
    std::optional<Connection> streamed;
    for (;;) {
        token.throwIfCancelled();
        // The address and token are read again at every connection: a restarted backend has new ones.
        const std::optional<Connection> connection = currentConnection();
        if (!connection) {
            setConnected(false);
            takeStartSnapshot();
            co_await token.sleep(delay);
            delay = doubledDelay(delay, m_timings.reconnectMaxDelay);
            continue;
        }
        // A restarted backend ended what its predecessor left open before any stream was there to
        // say so: only a snapshot taken once its stream is open tells.
        if (streamed && *streamed != *connection)
            m_startSnapshot = *connection;
        streamed = connection;
        setConnected(true);
        QElapsedTimer opened;
        opened.start();
        QCoro::Task<StreamEnd> reading = readActivityStream(token, *connection, generation);
        const StreamEnd end = co_await token.task(std::move(reading));
        takeStartSnapshot();
        if (!end.failed) {
            if (opened.elapsed() >= m_timings.stableStreamDuration.count()) {
                delay = m_timings.reconnectInitialDelay;
                continue;
            }
            // A stream that ends at once would otherwise be reopened in a tight loop.
            co_await token.sleep(delay);
            delay = doubledDelay(delay, m_timings.reconnectMaxDelay);
            continue;
        }
        setConnected(false);
        qCCritical(lcActivityViewModel, "Activity SSE error: %s", qUtf8Printable(Log::privateValue(end.error)));
        co_await token.sleep(delay);
        delay = doubledDelay(delay, m_timings.reconnectMaxDelay);
        const std::optional<Connection> again = currentConnection();
        if (again) {
            QCoro::Task<> snapshot = fetchActivitySnapshot(token, again->baseURL, again->authToken);
            co_await token.task(std::move(snapshot));
        }
    }
}

QCoro::Task<ActivityViewModel::StreamEnd> ActivityViewModel::readActivityStream(CancelToken token, Connection connection,
                                                                                quint64 generation)
{
    StreamEnd end;
    const QUrl base = loopbackNormalizedURL(connection.baseURL);
    const std::optional<QUrl> url = backendURL(QStringLiteral("activity/stream"), std::optional<QUrl>(base));
    if (!url) {
        end.failed = true;
        end.error = QStringLiteral("no backend address");
        co_return end;
    }
    const QNetworkRequest request = makeEventStreamRequest(*url, connection.authToken, base);
    // The stream's own manager lives in this frame, so its reply outlives neither it nor the model's
    // cancellation (a manager deletes its replies when it goes); it never holds a shared slot.
    LoopbackEventStream events(request);
    QNetworkReply* reply = events.reply();
    QTimer& wake = events.wake();

    SseParser parser;
    bool statusChecked = false;
    for (;;) {
        token.throwIfCancelled();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!statusChecked && status.isValid()) {
            statusChecked = true;
            // An error answer is not a stream: its body is never read as events.
            if (status.toInt() < 200 || status.toInt() > 299) {
                end.failed = true;
                end.error = QStringLiteral("HTTP ") + QString::number(status.toInt());
                co_return end;
            }
            takeStartSnapshot();
        }
        if (statusChecked && reply->bytesAvailable() > 0) {
            readEventStreamLines(*reply, wake, parser, [&](const SseParser::Line& line) {
                if (std::optional<QString> payload = line.dataPayload())
                    m_eventThrottle.submit(StreamPayload{generation, std::move(*payload)});
            });
        }
        if (reply->isFinished() && reply->bytesAvailable() == 0)
            break;
        co_await token.signal(&wake, &QTimer::timeout);
    }
    token.throwIfCancelled();
    if (reply->error() != QNetworkReply::NoError) {
        end.failed = true;
        end.error = reply->errorString();
    } else if (!statusChecked) {
        end.failed = true;
        end.error = QStringLiteral("no reply");
    }
    co_return end;
}

// --- events ----------------------------------------------------------------------------------

void ActivityViewModel::applyEventBatch(const QStringList& payloads)
{
    if (payloads.isEmpty())
        return;
    QSet<QString> kanbanThreads;
    bool recentChanged = false;
    for (const QString& payload : payloads)
        recentChanged = applyActivityPayload(payload, kanbanThreads) || recentChanged;
    if (recentChanged) {
        trimRecentItems();
        emit recentItemsChanged();
    }
    refreshActiveItems();
    if (!kanbanThreads.isEmpty() && m_onKanbanCoordinatorActivity)
        m_onKanbanCoordinatorActivity(kanbanThreads);
}

void ActivityViewModel::handleActivityEvent(const QString& payload)
{
    applyEventBatch(QStringList{payload});
}

bool ActivityViewModel::applyActivityPayload(const QString& payload, QSet<QString>& kanbanThreads)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(payload.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        qCDebug(lcActivityViewModel, "Activity SSE: dropped non-JSON event line");
        return false;
    }
    const std::optional<ActivityItem> item = parseActivityItem(document.object(), m_clock());
    if (!item) {
        qCDebug(lcActivityViewModel, "Activity SSE: dropped unparseable event payload");
        return false;
    }
    applyLiveItem(*item);
    if (m_snapshotsInFlight > 0)
        m_itemsSinceSnapshotRequest.append(*item);

    const QString source = item->source.toLower();
    if (source == QLatin1String("kanban") || source == QLatin1String("kanban_coordinator")) {
        const QString thread = item->threadID.trimmed();
        if (!thread.isEmpty())
            kanbanThreads.insert(thread);
        const QString origin = item->meta.value(QStringLiteral("origin_thread_id")).trimmed();
        if (!origin.isEmpty())
            kanbanThreads.insert(origin);
    }
    return true;
}

void ActivityViewModel::applyLiveItem(const ActivityItem& item)
{
    const QString key = activeItemKey(item);
    if (isTerminalActivityState(item.state))
        m_activeByKey.remove(key);
    else
        m_activeByKey.insert(key, item);
    upsertRecentItem(m_recentItems, m_recentKeys, item);
    // Trimmed as each event lands, so a merge never reaches an entry that was already cut.
    trimRecentItems();
}

void ActivityViewModel::trimRecentItems()
{
    if (m_recentItems.size() <= maxRecent)
        return;
    const qsizetype excess = m_recentItems.size() - maxRecent;
    m_recentItems.remove(0, excess);
    m_recentKeys.removeFirst(excess);
}

void ActivityViewModel::setRecentItems(QList<ActivityItem> items)
{
    m_recentItems = std::move(items);
    m_recentKeys.clear();
    m_recentKeys.reserve(m_recentItems.size());
    for (const ActivityItem& item : m_recentItems)
        m_recentKeys.append(activeItemKey(item));
}

bool ActivityViewModel::isStaleActiveItem(const ActivityItem& item, qint64 nowMs) const
{
    if (!isStaleProneActivityState(item.state))
        return false;
    const qint64 ageMs = nowMs - item.timestamp.toMSecsSinceEpoch();
    return ageMs > std::chrono::duration_cast<std::chrono::milliseconds>(staleThreshold).count();
}

void ActivityViewModel::refreshActiveItems()
{
    const qint64 now = m_clock();
    for (auto it = m_activeByKey.begin(); it != m_activeByKey.end();) {
        if (isStaleActiveItem(it.value(), now))
            it = m_activeByKey.erase(it);
        else
            ++it;
    }
    publishActiveItems();
}

void ActivityViewModel::publishActiveItems()
{
    // Sorted as pointers (a busy stream publishes after every batch), then copied once in order.
    std::vector<const ActivityItem*> entries;
    entries.reserve(size_t(m_activeByKey.size()));
    for (auto it = m_activeByKey.cbegin(); it != m_activeByKey.cend(); ++it)
        entries.push_back(&it.value());
    // Equal times keep one order from call to call, so an unchanged map publishes nothing.
    std::sort(entries.begin(), entries.end(), [](const ActivityItem* a, const ActivityItem* b) {
        if (a->timestamp != b->timestamp)
            return activeOrderBefore(*a, *b);
        return a->id < b->id;
    });
    QList<ActivityItem> ordered;
    ordered.reserve(qsizetype(entries.size()));
    for (const ActivityItem* entry : entries)
        ordered.append(*entry);
    if (ordered == m_activeItems)
        return;
    m_activeItems = std::move(ordered);
    emit activeItemsChanged();
}

QCoro::Task<> ActivityViewModel::runStalePrune(CancelToken token)
{
    for (;;) {
        co_await token.sleep(m_timings.stalePrunePeriod);
        if (!m_activeByKey.isEmpty())
            refreshActiveItems();
    }
}

// --- seen marks ------------------------------------------------------------------------------

void ActivityViewModel::rememberSeenOrder(const QString& id)
{
    m_seenOrder.removeOne(id);
    m_seenOrder.append(id);
}

void ActivityViewModel::markItemsSeen(const QStringList& ids)
{
    bool changed = false;
    for (const QString& id : ids) {
        if (id.isEmpty())
            continue;
        changed = !m_seenItemIDs.contains(id) || changed;
        m_seenItemIDs.insert(id);
        rememberSeenOrder(id);
    }
    if (changed)
        emit seenItemIDsChanged();
}

void ActivityViewModel::setSeenItemIDs(const QSet<QString>& ids)
{
    if (ids == m_seenItemIDs)
        return;
    m_seenOrder.removeIf([&ids](const QString& id) { return !ids.contains(id); });
    QStringList added;
    for (const QString& id : ids) {
        if (!m_seenItemIDs.contains(id))
            added.append(id);
    }
    added.sort();
    m_seenOrder.append(added);
    m_seenItemIDs = ids;
    emit seenItemIDsChanged();
}

void ActivityViewModel::persistSeenIDs()
{
    if (m_seenItemIDs.size() > maxLoadedSeenIDs) {
        // The latest marks are the ones worth keeping, whatever their ids look like.
        m_seenOrder = m_seenOrder.mid(m_seenOrder.size() - keptSeenIDsAfterCut);
        m_seenItemIDs = QSet<QString>(m_seenOrder.cbegin(), m_seenOrder.cend());
        emit seenItemIDsChanged();
    }
    UserDefaults::standard().setValue(QString::fromLatin1(seenIDsKey), m_seenOrder);
}

QStringList ActivityViewModel::loadSeenIDs()
{
    const QVariant stored = UserDefaults::standard().value(QString::fromLatin1(seenIDsKey));
    QStringList ids;
    if (stored.typeId() == QMetaType::QStringList) {
        ids = stored.toStringList();
    } else if (stored.typeId() == QMetaType::QVariantList) {
        for (const QVariant& value : stored.toList()) {
            if (value.typeId() != QMetaType::QString)
                return {};
            ids.append(value.toString());
        }
    } else {
        return {};
    }
    ids.removeDuplicates();
    if (ids.size() > maxLoadedSeenIDs)
        ids = ids.mid(ids.size() - maxLoadedSeenIDs);
    return ids;
}

// --- project workspace -------------------------------------------------------------------------

QCoro::Task<> ActivityViewModel::fetchPatternWorkspace(CancelToken token, QUrl baseURL, QString authToken,
                                                       QStringList projectIDs)
{
    return m_workspace->fetchPatternWorkspace(std::move(token), std::move(baseURL), std::move(authToken),
                                              std::move(projectIDs));
}

QCoro::Task<> ActivityViewModel::loadMoreWorkspaceCaptures(CancelToken token, QUrl baseURL, QString authToken,
                                                           QString projectID)
{
    return m_workspace->loadMoreWorkspaceCaptures(std::move(token), std::move(baseURL), std::move(authToken),
                                                  std::move(projectID));
}

bool ActivityViewModel::hasMoreWorkspaceCaptures(const QString& projectID) const
{
    return m_workspace->hasMoreWorkspaceCaptures(projectID);
}

bool ActivityViewModel::projectWorkspaceLoading() const
{
    return m_workspace->projectWorkspaceLoading();
}

const std::optional<QString>& ActivityViewModel::projectWorkspaceError() const
{
    return m_workspace->projectWorkspaceError();
}

const std::optional<QString>& ActivityViewModel::projectWorkspaceLoadMoreError() const
{
    return m_workspace->projectWorkspaceLoadMoreError();
}

bool ActivityViewModel::projectWorkspaceLoadingMore() const
{
    return m_workspace->projectWorkspaceLoadingMore();
}

// --- archived and recently deleted notes ---------------------------------------------------------

QCoro::Task<> ActivityViewModel::loadArchivedInbox(CancelToken token, QUrl baseURL, QString authToken)
{
    return m_archive->loadArchivedInbox(std::move(token), std::move(baseURL), std::move(authToken));
}

QCoro::Task<> ActivityViewModel::loadDeletedVaultItems(CancelToken token, QUrl baseURL, QString authToken)
{
    return m_archive->loadDeletedVaultItems(std::move(token), std::move(baseURL), std::move(authToken));
}

const QList<ProactiveInboxItem>& ActivityViewModel::archivedInboxItems() const
{
    return m_archive->archivedInboxItems();
}

bool ActivityViewModel::archivedInboxLoading() const
{
    return m_archive->archivedInboxLoading();
}

const std::optional<QString>& ActivityViewModel::archivedInboxError() const
{
    return m_archive->archivedInboxError();
}

const QList<ProactiveInboxItem>& ActivityViewModel::deletedVaultItems() const
{
    return m_archive->deletedVaultItems();
}

bool ActivityViewModel::deletedVaultLoading() const
{
    return m_archive->deletedVaultLoading();
}

const std::optional<QString>& ActivityViewModel::deletedVaultError() const
{
    return m_archive->deletedVaultError();
}

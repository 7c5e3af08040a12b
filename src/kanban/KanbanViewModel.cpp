#include "kanban/KanbanViewModel.h"


#include "app/BackendEndpointCalls.h"
#include "app/BackendReply.h"
#include "app/BackendRequest.h"
#include "app/BackendURL.h"
#include "app/KavoNotifications.h"
#include "app/PythonBackend.h"
#include "app/PythonBackendEndpoint.h"
#include "kanban/KanbanRetryCountdown.h"
#include "platform/Notifications.h"
#include "platform/UserDefaults.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QTimeZone>

#include <utility>

KAVO_LOGGING_CATEGORY(kanbanLogger, "KanbanViewModel")

namespace {

constexpr std::chrono::milliseconds kKanbanRequestTimeout{180000};
constexpr int kKanbanSnapshotLimit = 200;
constexpr qsizetype kKanbanBlockedRunsReloadLimit = 24;
constexpr qint64 kKanbanRecentTouchSeconds = 10;

QCoro::Task<> runKanbanDetachedBody(CancelToken token, std::function<QCoro::Task<>(CancelToken)> body)
{
    try {
        co_await body(token);
    } catch (const TaskCancelled&) {
    }
}

} // namespace

int kanbanStatusRank(const QString& status)
{
    if (status == QLatin1String("ready"))
        return 1;
    if (status == QLatin1String("in_progress"))
        return 2;
    if (status == QLatin1String("blocked"))
        return 3;
    if (status == QLatin1String("done"))
        return 4;
    if (status == QLatin1String("cancelled") || status == QLatin1String("gave_up"))
        return 5;
    return 0;
}

KanbanViewModel::KanbanViewModel(QObject* parent)
    : QObject(parent)
    , m_jobRosterLoadedAt(distantPast())
    , m_lastSSELineAt(distantPast())
    , m_requestSession(makeLoopbackSession(this))
    , m_eventThrottle(std::chrono::milliseconds(50), 256, BurstOverflowPolicy::flushOnFull)
{
    m_retryCountdown = new KanbanRetryCountdown(this);
    Notifications::addObserver(KavoNotification::backendDataReplaced, this,
                               [this](const Notification&) { reloadReplacedTasks(); });
}

KanbanViewModel::~KanbanViewModel()
{
    m_lifetime.cancel();
}

QDateTime KanbanViewModel::distantPast()
{
    static const QDateTime past(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    return past;
}

PythonBackend* KanbanViewModel::backend() const
{
    auto* endpoint = qobject_cast<PythonBackendEndpoint*>(m_backend.data());
    return endpoint ? endpoint->backend() : nullptr;
}

void KanbanViewModel::start(PythonBackend* backend)
{
    start(endpointOf(backend));
}

void KanbanViewModel::start(BackendEndpoint* backend)
{
    if (m_sessionActive && m_backend && m_backend == backend && m_sseTask.isRunning()) {
        launchHydrate();
        return;
    }
    stop();
    m_backend = backend;
    if (!backend || !backend->baseURL())
        return;
    setSessionActive(true);
    m_eventBatchSubscription = std::make_unique<QObject>();
    m_eventThrottle.subscribe(m_eventBatchSubscription.get(), [this](const QList<KanbanEvent>& batch) { applyEventBatch(batch); });
    launchHydrate();
    startStreamTask();
    m_healthTask.start([this](CancelToken token) { return runHealthLoop(token); });
    runDetached([this](CancelToken token) { return refreshJobRoster(token, true); });
}

void KanbanViewModel::stop()
{
    m_sseTask.cancel();
    m_hydrateTask.cancel();
    m_healthTask.cancel();
    m_hydrateDebounceTask.cancel();
    m_resyncHydrateTask.cancel();
    m_eventBatchSubscription.reset();
    m_eventThrottle.reset();
    setConnected(false);
    m_streamOpen = false;
    m_lastSSELineAt = distantPast();
    m_dragSafetyTask.cancel();
    if (m_draggingTaskID) {
        m_draggingTaskID.reset();
        emit draggingTaskIDChanged();
    }
    m_dragQueuedEvents.clear();
    m_runsReloadTasks.clear();
    setTasks({});
    m_runsByTask.clear();
    m_runsTotal.clear();
    m_runsRevision.clear();
    m_latestProgressByTask.clear();
    emit runsChanged();
    m_similarTasks.clear();
    emit similarTasksChanged();
    m_searchResults.clear();
    emit searchChanged();
    m_recentSSETouch.clear();
    m_recentSSEDemotion.clear();
    m_cancellingTaskIDs.clear();
    emit cancellingTaskIDsChanged();
    setSessionActive(false);
}

void KanbanViewModel::setSessionActive(bool active)
{
    if (m_sessionActive == active)
        return;
    m_sessionActive = active;
    emit activeChanged(active);
}

void KanbanViewModel::runDetached(std::function<QCoro::Task<>(CancelToken)> body)
{
    runKanbanDetachedBody(m_lifetime, std::move(body));
}

void KanbanViewModel::setTasks(QList<KanbanTask> tasks)
{
    m_tasks = std::move(tasks);
    emit tasksChanged();
}

void KanbanViewModel::replaceTask(qsizetype index, const KanbanTask& task)
{
    if (index < 0 || index >= m_tasks.size())
        return;
    m_tasks[index] = task;
    emit tasksChanged();
}

void KanbanViewModel::appendTask(const KanbanTask& task)
{
    m_tasks.append(task);
    emit tasksChanged();
}

qsizetype KanbanViewModel::indexOfTask(const QString& taskID) const
{
    for (qsizetype i = 0; i < m_tasks.size(); ++i) {
        if (m_tasks.at(i).id == taskID)
            return i;
    }
    return -1;
}

void KanbanViewModel::setConnected(bool connected)
{
    if (m_connected == connected)
        return;
    m_connected = connected;
    emit connectedChanged();
}

void KanbanViewModel::setLastError(const std::optional<QString>& text)
{
    m_lastError = text;
    emit lastErrorChanged();
}

void KanbanViewModel::setSelectedTaskID(const std::optional<QString>& taskID)
{
    m_selectedTaskID = taskID;
    emit selectedTaskIDChanged();
}

void KanbanViewModel::setSearchResults(const QList<KanbanTask>& results)
{
    m_searchResults = results;
    emit searchChanged();
}

void KanbanViewModel::setSearchQuery(const QString& query)
{
    m_searchQuery = query;
    emit searchChanged();
}

void KanbanViewModel::setHighlightCoordinatorBatchID(const QString& batchID)
{
    m_highlightCoordinatorBatchID = batchID;
    emit highlightCoordinatorBatchIDChanged();
}

void KanbanViewModel::pruneOlderThan(QHash<QString, QDateTime>& map, const QDateTime& cutoff)
{
    for (auto it = map.begin(); it != map.end();) {
        if (it.value() <= cutoff)
            it = map.erase(it);
        else
            ++it;
    }
}

std::optional<QUrl> KanbanViewModel::requestBaseURL() const
{
    const std::optional<RequestTarget> target = requestTarget();
    if (!target)
        return std::nullopt;
    return target->base;
}

std::optional<KanbanViewModel::RequestTarget> KanbanViewModel::requestTarget() const
{
    const std::optional<QUrl> base = baseURLOf(m_backend.data());
    if (!base)
        return std::nullopt;
    return RequestTarget{m_backend, loopbackNormalizedURL(*base)};
}

QString KanbanViewModel::tenantSetting()
{
    return UserDefaults::standard().stringValue(QStringLiteral("kavo_kanban_tenant"));
}

QCoro::Task<BackendReply> KanbanViewModel::send(CancelToken token, QUrl url, QByteArray method,
                                                std::optional<QJsonObject> body, std::chrono::milliseconds timeout)
{
    const std::optional<RequestTarget> target = requestTarget();
    if (!target)
        co_return BackendReply{};
    BackendConnection connection;
    connection.backend = target->backend;
    connection.baseURL = target->base;
    BackendRequest request = makeBackendRequest(connection, url, method);
    request.timeout = timeout;
    if (body)
        request.jsonBody = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    QPointer<QNetworkAccessManager> session = m_requestSession;
    QCoro::Task<BackendReply> pending = sendBackendRequest(token, session, request);
    co_return co_await token.task(std::move(pending));
}

QList<QPair<QString, QString>> KanbanViewModel::snapshotQueryItems() const
{
    QList<QPair<QString, QString>> items{{QStringLiteral("limit"), QString::number(kKanbanSnapshotLimit)}};
    if (m_filterThisConversation && !m_originThreadFilter.isEmpty())
        items.append({QStringLiteral("origin_thread_id"), m_originThreadFilter});
    return items;
}

void KanbanViewModel::launchHydrate()
{
    m_hydrateTask.start([this](CancelToken token) { return hydrate(token); });
}

void KanbanViewModel::scheduleHydrate(std::chrono::milliseconds delay)
{
    m_hydrateDebounceTask.start([this, delay](CancelToken token) -> QCoro::Task<> {
        co_await token.sleep(delay);
        QCoro::Task<> snapshot = hydrate(token);
        co_await token.task(std::move(snapshot));
    });
}

void KanbanViewModel::scheduleResyncHydrate(std::chrono::milliseconds delay)
{
    m_recentSSEDemotion.clear();
    m_resyncHydrateTask.start([this, delay](CancelToken token) -> QCoro::Task<> {
        co_await token.sleep(delay);
        QCoro::Task<> snapshot = hydrate(token);
        co_await token.task(std::move(snapshot));
    });
}

QCoro::Task<> KanbanViewModel::hydrate(CancelToken token)
{
    const std::optional<QUrl> base = requestBaseURL();
    if (!base) {
        qCCritical(kanbanLogger, "Kanban hydrate skipped: backend unavailable");
        co_return;
    }
    const quint64 generation = ++m_hydrateGeneration;
    const std::optional<QUrl> url = appendingPathAndQuery(*base, {QStringLiteral("kanban"), QStringLiteral("tasks")},
                                                          snapshotQueryItems());
    if (!url) {
        qCCritical(kanbanLogger, "Kanban snapshot: could not build list URL");
        setLastError(QStringLiteral("snapshot: invalid URL"));
        co_return;
    }
    bool retryAllowed = true;
    for (;;) {
        QCoro::Task<BackendReply> pending = send(token, *url, "GET", std::nullopt, kKanbanRequestTimeout);
        const BackendReply reply = co_await token.task(std::move(pending));
        // A superseded snapshot writes nothing, not even an error text.
        if (generation != m_hydrateGeneration)
            co_return;
        QString failure;
        if (reply.status) {
            if (!reply.isSuccess()) {
                qCCritical(kanbanLogger, "Kanban snapshot HTTP %d", *reply.status);
                setLastError(QStringLiteral("snapshot: HTTP %1").arg(*reply.status));
                co_return;
            }
            std::optional<KanbanTaskList> list = KanbanTaskList::fromJsonBytes(reply.data.value_or(QByteArray()), &failure);
            if (list) {
                applySnapshot(list->tasks);
                if (generation != m_hydrateGeneration)
                    co_return;
                QCoro::Task<> blocked = reloadBlockedRuns(token, list->tasks);
                co_await token.task(std::move(blocked));
                if (generation == m_hydrateGeneration)
                    setLastError(std::nullopt);
                co_return;
            }
        } else if (!reply.sent) {
            setLastError(QStringLiteral("snapshot: invalid response"));
            co_return;
        } else if (reply.timedOut && retryAllowed) {
            qCCritical(kanbanLogger, "Kanban snapshot timed out — retrying once after 1s");
            retryAllowed = false;
            co_await token.sleep(std::chrono::seconds(1));
            continue;
        } else {
            failure = reply.error.value_or(QStringLiteral("unknown error"));
        }
        qCCritical(kanbanLogger, "Kanban snapshot failed: %s", qUtf8Printable(failure));
        setLastError(QStringLiteral("snapshot: ") + failure);
        co_return;
    }
}

void KanbanViewModel::reloadReplacedTasks()
{
    if (!m_sessionActive)
        return;
    m_snapshotReplacesBoard = true;
    m_recentSSETouch.clear();
    m_recentSSEDemotion.clear();
    launchHydrate();
}

void KanbanViewModel::applySnapshot(const QList<KanbanTask>& snapshot)
{
    if (std::exchange(m_snapshotReplacesBoard, false)) {
        setTasks(snapshot);
        return;
    }
    // An empty successful snapshot empties the board too (but for tasks the stream just touched),
    // so a conversation without tasks shows none.
    if (m_tasks.isEmpty()) {
        setTasks(snapshot);
        return;
    }
    QHash<QString, qsizetype> current;
    current.reserve(m_tasks.size());
    for (qsizetype i = 0; i < m_tasks.size(); ++i)
        current.insert(m_tasks.at(i).id, i);
    QList<KanbanTask> merged;
    merged.reserve(snapshot.size());
    QSet<QString> snapshotIDs;
    snapshotIDs.reserve(snapshot.size());
    for (const KanbanTask& server : snapshot) {
        if (snapshotIDs.contains(server.id))
            continue; // one copy per id
        snapshotIDs.insert(server.id);
        const auto existing = current.constFind(server.id);
        merged.append(existing == current.constEnd() ? server : mergeSnapshotTask(m_tasks.at(existing.value()), server));
    }
    pruneOlderThan(m_recentSSETouch, now().addSecs(-kKanbanRecentTouchSeconds));
    if (!m_recentSSETouch.isEmpty()) {
        const bool filtered = m_filterThisConversation && !m_originThreadFilter.isEmpty();
        for (const KanbanTask& task : std::as_const(m_tasks)) {
            if (snapshotIDs.contains(task.id) || !m_recentSSETouch.contains(task.id))
                continue;
            if (filtered && task.originThreadID != m_originThreadFilter)
                continue;
            merged.append(task);
        }
    }
    setTasks(std::move(merged));
}

KanbanTask KanbanViewModel::mergeSnapshotTask(const KanbanTask& existing, const KanbanTask& server)
{
    const int existingRank = kanbanStatusRank(existing.status);
    const int serverRank = kanbanStatusRank(server.status);
    if (existingRank == serverRank) {
        const bool existingRetry = !existing.nextEligibleAt.isEmpty();
        const bool serverRetry = !server.nextEligibleAt.isEmpty();
        if (!existingRetry && serverRetry)
            return server;
        if (existingRetry && !serverRetry)
            return server.updatedAt < existing.updatedAt ? existing : server;
        return existing.updatedAt < server.updatedAt ? server : existing;
    }
    pruneOlderThan(m_recentSSEDemotion, now().addSecs(-kKanbanRecentTouchSeconds));
    if (m_recentSSEDemotion.contains(existing.id) && existingRank < serverRank) {
        static const QStringList terminal{"done", "cancelled", "gave_up"};
        if (terminal.contains(server.status) || existing.updatedAt < server.updatedAt)
            return server;
        return existing;
    }
    return existingRank > serverRank ? existing : server;
}

QCoro::Task<> KanbanViewModel::reloadBlockedRuns(CancelToken token, QList<KanbanTask> snapshot)
{
    qsizetype reloaded = 0;
    for (const KanbanTask& task : snapshot) {
        if (reloaded >= kKanbanBlockedRunsReloadLimit)
            break;
        if (task.status != QLatin1String("blocked"))
            continue;
        ++reloaded;
        QCoro::Task<> load = loadRuns(token, task.id, true);
        co_await token.task(std::move(load));
    }
}

BackendEndpoint* KanbanViewModel::endpoint() const
{
    return m_backend;
}

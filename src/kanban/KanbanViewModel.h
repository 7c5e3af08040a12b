#pragma once

#include "app/BackendEndpointRef.h"
#include "app/BurstThrottle.h"
#include "kanban/KanbanEvent.h"
#include "kanban/KanbanRun.h"
#include "kanban/KanbanTask.h"
#include "platform/Log.h"
#include "platform/OwnedTask.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUrl>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class BackendEndpoint;
class KanbanRetryCountdown;
class QNetworkAccessManager;
class PythonBackend;
struct BackendReply;

KAVO_DECLARE_LOGGING_CATEGORY(kanbanLogger)

// The order of task statuses: todo 0, ready 1, in_progress 2, blocked 3, done 4, cancelled and
// gave_up 5, anything else 0.
int kanbanStatusRank(const QString& status);

// User texts for a refused lane clear and a refused delete.
QString kanbanClearErrorMessage(int status, const QByteArray& body);
QString kanbanDeleteErrorMessage(int status, const QByteArray& body);

// Whether a dispatcher health object and the board's tasks call for a nudge: the dispatcher
// needs a restart, or it is not running while tasks wait.
bool kanbanDispatcherNeedsNudge(const QJsonObject& health, const QList<KanbanTask>& tasks);

// Whether coalescing keeps the pending event `existing` over the newer `incoming` of one task.
bool kanbanKeepsPendingEvent(const KanbanEvent& existing, const KanbanEvent& incoming);

// The application's copy of the agent's task board, kept in step with the backend by a snapshot,
// the kanban event stream and a health loop while a backend is connected. GUI thread only.
class KanbanViewModel : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    using Lane = QPair<QString, QList<KanbanTask>>;

    // Delays of the session's loops; tests shorten them.
    struct Timing
    {
        std::chrono::milliseconds initialBackoff{500};
        std::chrono::milliseconds maxBackoff{8000};
        std::chrono::milliseconds noBackendRetry{1000};
        std::chrono::milliseconds healthInterval{10000};
        std::chrono::milliseconds dragSafetyTimeout{3000};
        double stallSeconds = 90.0;
    };

    explicit KanbanViewModel(QObject* parent = nullptr);
    ~KanbanViewModel() override;

    // Begins a session with `backend`, or only takes a fresh snapshot when it already runs on it.
    void start(PythonBackend* backend);
    void start(BackendEndpoint* backend);
    // Ends the session: every loop stops and the board empties.
    void stop();

    bool isActive() const { return m_sessionActive; }
    PythonBackend* backend() const;
    // The backend of the running session, whatever its kind.
    BackendEndpoint* endpoint() const;

    // Time source of every time stamp the model compares (touches, demotions, stalls, roster age).
    void setClock(Clock clock) { m_clock = std::move(clock); }
    void setTiming(const Timing& timing) { m_timing = timing; }
    QDateTime now() const { return m_clock ? m_clock() : QDateTime::currentDateTimeUtc(); }
    // Beats while a task waits for its retry, for the texts that count the wait down.
    KanbanRetryCountdown* retryCountdown() const { return m_retryCountdown; }
    static QDateTime distantPast();

    // Published state.
    const QList<KanbanTask>& tasks() const { return m_tasks; }
    bool connected() const { return m_connected; }
    const std::optional<QString>& lastError() const { return m_lastError; }
    const QJsonObject& dispatcherHealth() const { return m_dispatcherHealth; }
    // The newest runs of each task whose runs were loaded, at most `kRunsPageSize` of them.
    const QHash<QString, QList<KanbanRun>>& runsByTask() const { return m_runsByTask; }
    // A task retried for days has tens of thousands of runs: only this many newest are loaded.
    static constexpr int kRunsPageSize = 20;
    // How many runs the task has in all once its runs are loaded, those not loaded included; 0
    // before.
    qint64 runsTotal(const QString& taskID) const;
    int runsRevision(const QString& taskID) const { return m_runsRevision.value(taskID); }
    const QHash<QString, QString>& latestProgressByTask() const { return m_latestProgressByTask; }
    const std::optional<QString>& selectedTaskID() const { return m_selectedTaskID; }
    void setSelectedTaskID(const std::optional<QString>& taskID);
    const QList<KanbanTask>& searchResults() const { return m_searchResults; }
    void setSearchResults(const QList<KanbanTask>& results);
    const QString& searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString& query);
    const QHash<QString, QList<KanbanTask>>& similarTasks() const { return m_similarTasks; }
    const QString& highlightCoordinatorBatchID() const { return m_highlightCoordinatorBatchID; }
    void setHighlightCoordinatorBatchID(const QString& batchID);
    const QString& originThreadFilter() const { return m_originThreadFilter; }
    bool filterThisConversation() const { return m_filterThisConversation; }
    const QMap<QString, QString>& jobRoster() const { return m_jobRoster; }
    QDateTime jobRosterLoadedAt() const { return m_jobRosterLoadedAt; }
    const std::optional<QString>& draggingTaskID() const { return m_draggingTaskID; }
    const QSet<QString>& cancellingTaskIDs() const { return m_cancellingTaskIDs; }
    QDateTime lastSSELineAt() const { return m_lastSSELineAt; }

    // Receives the conversation ids each applied batch of events touched.
    std::function<void(const QSet<QString>&)> onKanbanLifecycleBatch;

    // Snapshot.
    QCoro::Task<> hydrate(CancelToken token);
    void launchHydrate();
    void scheduleHydrate(std::chrono::milliseconds delay);
    void scheduleResyncHydrate(std::chrono::milliseconds delay);
    // How often the confirming snapshot was (re)scheduled (tests count the work).
    int confirmScheduleCount() const { return m_confirmScheduleCount; }
    std::optional<QUrl> requestBaseURL() const;
    QList<QPair<QString, QString>> snapshotQueryItems() const;
    void applySnapshot(const QList<KanbanTask>& snapshot);
    // Reads the board again after the backend's store was replaced (a restore): that snapshot is
    // taken whole, since the copies shown belong to the store that is gone.
    void reloadReplacedTasks();
    KanbanTask mergeSnapshotTask(const KanbanTask& existing, const KanbanTask& server);

    // Events.
    void beginDrag(const QString& taskID);
    void endDrag();
    void applyEventBatch(const QList<KanbanEvent>& batch);
    void applyEvent(const KanbanEvent& event);
    void scheduleConfirmHydrate();
    QCoro::Task<> refetchTask(CancelToken token, QString taskID);
    void scheduleRunsReload(const QString& taskID);
    // Stream line handling (one line without its break).
    void handleStreamLine(QStringView line);

    // Stream and health.
    QCoro::Task<> checkStreamStall(CancelToken token);
    QCoro::Task<> refreshDispatcherHealth(CancelToken token);
    QCoro::Task<> refreshJobRoster(CancelToken token, bool force);

    // Actions.
    QCoro::Task<std::optional<QByteArray>> postActionData(CancelToken token, QString path, std::optional<QJsonObject> body);
    QCoro::Task<bool> postAction(CancelToken token, QString path, std::optional<QJsonObject> body);
    // POST kanban/tasks/<id>/<action>: the id stays one segment whatever it holds ("/" included).
    QCoro::Task<std::optional<QByteArray>> postTaskActionData(CancelToken token, QString taskID, QString action,
                                                              std::optional<QJsonObject> body);
    QCoro::Task<> updateStatus(CancelToken token, QString taskID, QString status);
    QCoro::Task<> restartTask(CancelToken token, QString taskID);
    QCoro::Task<> unblockTask(CancelToken token, QString taskID);
    QCoro::Task<> blockTask(CancelToken token, QString taskID, QString reason);
    QCoro::Task<> cancelTask(CancelToken token, QString taskID);
    QCoro::Task<> reassignTask(CancelToken token, QString taskID, QString assignee, bool force);
    QCoro::Task<> patchTask(CancelToken token, QString taskID, QJsonObject fields);
    QCoro::Task<> deleteTask(CancelToken token, QString taskID);
    QCoro::Task<> clearTasks(CancelToken token, QString status);

    // Queries and creation.
    QCoro::Task<> search(CancelToken token);
    QCoro::Task<> loadRuns(CancelToken token, QString taskID, bool force);
    void cancelRunsReload(const QString& taskID);
    QCoro::Task<> loadSimilarTasks(CancelToken token, QString taskID);
    QCoro::Task<std::optional<KanbanTask>> createTask(CancelToken token, QString title, QString body, QString assignee,
                                                      qint64 priority, QStringList tags, QStringList parentIDs,
                                                      QString specifierProfile);

    // Board-facing state.
    QList<KanbanTask> visibleTasks() const;
    QStringList assigneeOptions() const;
    QString displayName(const QString& assigneeID) const;
    bool dispatcherNeedsNudge() const;
    QCoro::Task<> setConversationFilter(CancelToken token, std::optional<QString> threadID, bool enabled);
    QCoro::Task<> updateConversationThread(CancelToken token, std::optional<QString> threadID);
    QList<Lane> lanes(const std::optional<QString>& profile) const;

    // Fire-and-forget work owned by the model (ends with it).
    void runDetached(std::function<QCoro::Task<>(CancelToken)> body);

signals:
    void activeChanged(bool active);
    void tasksChanged();
    void connectedChanged();
    void lastErrorChanged();
    void dispatcherHealthChanged();
    void runsChanged();
    void selectedTaskIDChanged();
    void searchChanged();
    void similarTasksChanged();
    void highlightCoordinatorBatchIDChanged();
    void conversationFilterChanged();
    void jobRosterChanged();
    void draggingTaskIDChanged();
    void cancellingTaskIDsChanged();

private:
    QCoro::Task<std::optional<QByteArray>> postActionToURL(CancelToken token, QUrl url, QString path,
                                                           std::optional<QJsonObject> body);
    // The URL `build` makes on the current base, or nothing with the failure in the last error.
    std::optional<QUrl> actionURL(const QString& path, const std::function<std::optional<QUrl>(const QUrl&)>& build);
    struct RequestTarget
    {
        BackendEndpointRef backend;
        QUrl base;
    };

    void setTasks(QList<KanbanTask> tasks);
    void replaceTask(qsizetype index, const KanbanTask& task);
    void appendTask(const KanbanTask& task);
    void setConnected(bool connected);
    void setLastError(const std::optional<QString>& text);
    void setSessionActive(bool active);
    void pruneOlderThan(QHash<QString, QDateTime>& map, const QDateTime& cutoff);
    qsizetype indexOfTask(const QString& taskID) const;
    std::optional<RequestTarget> requestTarget() const;
    QCoro::Task<BackendReply> send(CancelToken token, QUrl url, QByteArray method, std::optional<QJsonObject> body,
                                   std::chrono::milliseconds timeout);
    QCoro::Task<> reloadBlockedRuns(CancelToken token, QList<KanbanTask> snapshot);
    QCoro::Task<> runEventStream(CancelToken token);
    QCoro::Task<> runHealthLoop(CancelToken token);
    void startStreamTask();
    void insertPlaceholderTask(const KanbanEvent& event);
    void notifyLifecycleBatch(const QList<KanbanEvent>& events);
    void applyCancelledLocally(const QStringList& ids);
    void clearRecentDemotion(const QString& taskID);
    void removeTasksLocally(const QSet<QString>& ids);
    static QString tenantSetting();

    QList<KanbanTask> m_tasks;
    bool m_connected = false;
    std::optional<QString> m_lastError;
    QJsonObject m_dispatcherHealth;
    QHash<QString, QList<KanbanRun>> m_runsByTask;
    QHash<QString, qint64> m_runsTotal;
    QHash<QString, int> m_runsRevision;
    QHash<QString, QString> m_latestProgressByTask;
    std::optional<QString> m_selectedTaskID;
    QList<KanbanTask> m_searchResults;
    QString m_searchQuery;
    QHash<QString, QList<KanbanTask>> m_similarTasks;
    QString m_highlightCoordinatorBatchID;
    QString m_originThreadFilter;
    bool m_filterThisConversation = false;
    QMap<QString, QString> m_jobRoster;
    QDateTime m_jobRosterLoadedAt;
    std::optional<QString> m_draggingTaskID;
    QList<KanbanEvent> m_dragQueuedEvents;
    // While a batch applies, its events leave the confirming snapshot to the batch's end.
    bool m_applyingBatch = false;
    int m_confirmScheduleCount = 0;
    quint64 m_hydrateGeneration = 0;
    QHash<QString, QDateTime> m_recentSSETouch;
    QHash<QString, QDateTime> m_recentSSEDemotion;
    BackendEndpointRef m_backend;
    QDateTime m_lastSSELineAt;
    bool m_streamOpen = false;
    bool m_sessionActive = false;
    bool m_snapshotReplacesBoard = false;
    QSet<QString> m_cancellingTaskIDs;
    Clock m_clock;
    KanbanRetryCountdown* m_retryCountdown = nullptr;
    Timing m_timing;
    QNetworkAccessManager* m_requestSession = nullptr;
    BurstThrottle<KanbanEvent> m_eventThrottle;
    std::unique_ptr<QObject> m_eventBatchSubscription;
    CancelToken m_lifetime;
    // Declared last: cancelled before the state above goes.
    std::map<QString, std::unique_ptr<OwnedTask>> m_runsReloadTasks;
    OwnedTask m_dragSafetyTask;
    OwnedTask m_hydrateTask;
    OwnedTask m_hydrateDebounceTask;
    OwnedTask m_resyncHydrateTask;
    OwnedTask m_healthTask;
    OwnedTask m_sseTask;
};

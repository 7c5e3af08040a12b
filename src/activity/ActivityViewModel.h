#pragma once

#include "activity/ActivityItem.h"
#include "activity/CaptureProject.h"
#include "activity/ProactiveInboxItem.h"
#include "app/BackendEndpointRef.h"
#include "app/BackendReply.h"
#include "app/BackendURL.h"
#include "app/BurstThrottle.h"
#include "platform/OwnedTask.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ActivityNotesArchive;
class ActivityProjectWorkspace;
class BackendEndpoint;

// The one model behind the activity views and the notes inbox, confined to the GUI thread.
//
// Activity: start() reads one snapshot ("activity/status") and follows the event stream
// ("activity/stream"), whose events arrive in batches (at most 256 per 50 ms window, one batch
// applied per event-loop turn). It keeps the live map of running work (`activeItems`, newest
// first, stale entries pruned every 5 s) and the bounded list of recent events (`recentItems`,
// oldest first, at most 300, ids unique). Each batch emits each change signal at most once, so a
// view animates the changes of one batch together.
//
// Inbox: a polling loop (first cycle 5 s after start, then 60 s after each cycle ends) turns new
// proactive entries into activity records (source "proactive") and loads the notes inbox
// (proactive entries, unfiled captures, suggested action cards) and the capture projects.
//
// Requests: start() takes the backend endpoint and reads its base URL and token at every
// (re)connection and every inbox cycle; it never starts or waits for the backend. Every other
// request operation takes the base URL and token from its caller, who reads them from the same
// endpoint and does not call without a base URL. Operations report failures only through their
// results and the error fields, and log to "com.kavo.app.ActivityViewModel".
//
// Further operations of the model (captures, projects, export) live in files of their own,
// ActivityViewModel<Area>.cpp; the notes workspace and the archived and deleted notes are objects
// of their own with their own state (workspace(), archive()). All send through
// sendActivityRequest, and loads that can overlap number their calls with generation fields.
class ActivityViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)
    Q_PROPERTY(bool inboxLoading READ inboxLoading NOTIFY inboxLoadingChanged)

public:
    static constexpr int maxRecent = 300;
    static constexpr int maxFilterLength = 256; // offered to the views' filter fields
    static constexpr std::chrono::seconds staleThreshold{30};
    static constexpr int initialProactiveDisplayLimit = 8;
    static constexpr int maxLoadedSeenIDs = 1000;
    static constexpr int keptSeenIDsAfterCut = 500;
    static constexpr const char* seenIDsKey = "kavo_activity_seen_ids_v1";
    static constexpr const char* backlogDrainedKeyPrefix = "activity.proactiveBacklogDrained.";

    // Intervals of the background loops; tests shorten them.
    struct Timings
    {
        std::chrono::milliseconds firstInboxCycleDelay{5000};
        std::chrono::milliseconds inboxCycleInterval{60000};
        std::chrono::milliseconds stalePrunePeriod{5000};
        std::chrono::milliseconds reconnectInitialDelay{500};
        std::chrono::milliseconds reconnectMaxDelay{8000};
        // A stream that ends sooner than this counts as an early end and backs off.
        std::chrono::milliseconds stableStreamDuration{10000};
    };

    // The current time in milliseconds since 1970 UTC; tests inject their own.
    using Clock = std::function<qint64()>;

    // What approving an observation came to.
    class ApproveObservationFailure
    {
    public:
        enum class Kind { directActionFailed, agentBusy, alreadyHandled, kanbanDisabled, kanbanCreateFailed, agentStartFailed, general };

        static ApproveObservationFailure directActionFailed(const QString& text) { return {Kind::directActionFailed, text}; }
        static ApproveObservationFailure of(Kind kind) { return {kind, QString()}; }

        Kind kind() const { return m_kind; }
        // The user text of directActionFailed; empty for the other kinds.
        const QString& text() const { return m_text; }
        bool operator==(const ApproveObservationFailure&) const = default;

    private:
        ApproveObservationFailure(Kind kind, QString text) : m_kind(kind), m_text(std::move(text)) {}
        Kind m_kind;
        QString m_text;
    };

    struct ApproveObservationResult
    {
        bool ok = false;
        std::optional<QString> threadID;
        std::optional<QString> kanbanTaskID;
        std::optional<QString> tweetURL;
        std::optional<ApproveObservationFailure> failure; // set exactly when ok is false
        std::optional<QString> successMessage;
        bool queueFinalizeWarning = false;

        bool operator==(const ApproveObservationResult&) const = default;
        static ApproveObservationResult failed(ApproveObservationFailure::Kind kind);
    };

    // The decision for one approve reply: the result and what happens to the inbox item.
    struct ApprovalOutcome
    {
        enum class InboxChange { none, remove, summary };
        ApproveObservationResult result;
        InboxChange inboxChange = InboxChange::none;
        QString summaryText; // for InboxChange::summary
    };
    // No status: not an HTTP reply. No body: not JSON or not an object.
    static ApprovalOutcome approveObservationOutcome(std::optional<int> status, const std::optional<QJsonObject>& body);

    explicit ActivityViewModel(QObject* parent = nullptr);
    ~ActivityViewModel() override;

    void setTimings(const Timings& timings) { m_timings = timings; }
    const Timings& timings() const { return m_timings; }
    void setClock(Clock clock);
    qint64 nowMs() const { return m_clock(); }

    // --- lifecycle ---------------------------------------------------------------------------
    // Replaces all background work: stop(), then, when the backend has a base URL, one snapshot,
    // the stream loop, the stale-prune loop and the inbox polling loop.
    void start(BackendEndpoint* backend);
    // Cancels the background work, discards undelivered events and resets what belongs to one
    // connection (inbox, archived and deleted lists, proactive ids taken in, `connected`).
    // Live and recent activity, seen marks and capture projects survive.
    void stop();
    bool isStarted() const { return m_started; }

    // --- observable state --------------------------------------------------------------------
    bool connected() const { return m_connected; }
    const QList<ActivityItem>& activeItems() const { return m_activeItems; }
    const QList<ActivityItem>& recentItems() const { return m_recentItems; }

    const QSet<QString>& seenItemIDs() const { return m_seenItemIDs; }
    // Marks the ids seen (newest marks last) or replaces the whole set; call persistSeenIDs after.
    void markItemsSeen(const QStringList& ids);
    void setSeenItemIDs(const QSet<QString>& ids);
    // Above 1000 marks keeps the 500 latest, then stores the marks in mark order.
    void persistSeenIDs();
    // The stored marks (at most the latest 1000), oldest first.
    static QStringList loadSeenIDs();

    const QList<ProactiveInboxItem>& inboxItems() const { return m_inboxItems; }
    bool inboxLoading() const { return m_inboxLoading; }
    const std::optional<QString>& inboxError() const { return m_inboxError; }
    const QList<CaptureProject>& captureProjects() const { return m_captureProjects; }

    // Owned by the capture and workspace operations built on this model.
    const QList<ProactiveInboxItem>& projectWorkspaceItems() const { return m_projectWorkspaceItems; }

    // Receives the conversation ids touched by kanban coordinator activity (the main window's hook):
    // the thread ids and "origin_thread_id" metas of "kanban"/"kanban_coordinator" events, once per
    // applied batch, never empty.
    void setOnKanbanCoordinatorActivity(std::function<void(const QSet<QString>&)> handler)
    {
        m_onKanbanCoordinatorActivity = std::move(handler);
    }

    // --- activity ----------------------------------------------------------------------------
    // One "activity/status" request and its application (only a 2xx JSON object is applied).
    QCoro::Task<> fetchActivitySnapshot(CancelToken token, QUrl baseURL, QString authToken);
    // Applies a snapshot body: "active" adds to the live map (terminal entries left out),
    // "recent" replaces the recent list when present.
    void applyActivitySnapshot(const QJsonObject& snapshot);
    // Applies one batch of stream payloads in order; the change signals go out once.
    void applyEventBatch(const QStringList& payloads);
    // Applies one stream payload (a batch of one).
    void handleActivityEvent(const QString& payload);
    // One stream event's record into the live map and the recent list.
    void applyLiveItem(const ActivityItem& item);
    // Drops stale live entries and republishes `activeItems`.
    void refreshActiveItems();
    // Drops the live entries whose newest recent entry has ended.
    void dropEndedActiveItems();
    bool isStaleActiveItem(const ActivityItem& item, qint64 nowMs) const;

    // --- proactive inbox ---------------------------------------------------------------------
    QCoro::Task<> pollProactive(CancelToken token, QUrl baseURL, QString authToken);
    QCoro::Task<> loadInbox(CancelToken token, QUrl baseURL, QString authToken);
    QCoro::Task<> fetchCaptureProjects(CancelToken token, QUrl baseURL, QString authToken);
    // The rows, or nothing when the request failed (the caller then keeps that kind's items).
    QCoro::Task<std::optional<QList<ProactiveInboxItem>>> fetchInboxCaptures(CancelToken token, QUrl baseURL, QString authToken);
    QCoro::Task<std::optional<QList<ProactiveInboxItem>>> fetchSuggestedActionCards(CancelToken token, QUrl baseURL,
                                                                                    QString authToken);
    // True exactly for a 2xx reply.
    QCoro::Task<bool> markProactiveNotified(CancelToken token, QUrl baseURL, QString authToken, QStringList ids);
    QCoro::Task<bool> markProactiveProcessed(CancelToken token, QUrl baseURL, QString authToken, QStringList ids);
    // The user-defaults key of the backlog flag: by the backend's stable id when it reported one,
    // else by its base URL without the per-launch port.
    static QString backlogDrainedKey(const QUrl& baseURL, const QString& backendID);

    // --- observations ------------------------------------------------------------------------
    QCoro::Task<ApproveObservationResult> approveObservation(CancelToken token, QUrl baseURL, QString authToken,
                                                             QString itemID, std::optional<QString> threadID);
    // True for 2xx, 404 and 409 (the item then leaves the inbox).
    QCoro::Task<bool> dismissObservation(CancelToken token, QUrl baseURL, QString authToken, QString itemID);
    void recordApprovalError(const QString& itemID, const QString& text);
    // Takes every inbox item with this id out of the inbox list, keeping the order of the rest.
    void removeInboxItem(const QString& itemID) { removeInboxItems(itemID); }

    // --- captures (ActivityViewModelCaptures.cpp) ------------------------------------------
    // Each changes the lists only after a 2xx reply, from the backend's copy of the capture.
    QCoro::Task<bool> unarchiveCapture(CancelToken token, QUrl baseURL, QString authToken, QString captureID);
    // An id that is not a known capture dismisses the inbox item instead.
    QCoro::Task<bool> archiveCapture(CancelToken token, QUrl baseURL, QString authToken, QString captureID);
    QCoro::Task<bool> fileCapture(CancelToken token, QUrl baseURL, QString authToken, QString captureID, QString projectID,
                                  QString section);
    QCoro::Task<bool> unfileCapture(CancelToken token, QUrl baseURL, QString authToken, QString captureID);
    QCoro::Task<bool> updateCapture(CancelToken token, QUrl baseURL, QString authToken, QString captureID, QString title,
                                    QString body, QStringList tags, std::optional<QStringList> attachmentRefs);
    // 2xx, or 404 for an id the backend could have been asked about, removes the capture locally.
    QCoro::Task<bool> deleteCapture(CancelToken token, QUrl baseURL, QString authToken, QString captureID);
    QCoro::Task<std::optional<ProactiveInboxItem>> restoreCapture(CancelToken token, QUrl baseURL, QString authToken,
                                                                  QString captureID);
    // Dismisses any item of the inbox by its type (a capture is deleted); false for an id not in it.
    QCoro::Task<bool> dismissActionCard(CancelToken token, QUrl baseURL, QString authToken, QString itemID);
    QCoro::Task<bool> processCaptures(CancelToken token, QUrl baseURL, QString authToken, QString captureID);
    // Takes in the capture row of a successful create reply; false when the row gives no capture.
    bool upsertCaptureFromCreateRow(const QJsonObject& row);
    // The first capture with the id in the inbox, workspace, archived and deleted lists.
    std::optional<ProactiveInboxItem> captureItem(const QString& captureID) const;
    // Brings the inbox, workspace and archived lists in line with one capture of the backend.
    void applyCaptureToLists(const ProactiveInboxItem& capture);
    void removeDeletedCaptureLocally(const QString& captureID);
    void rememberOptimisticCapture(const ProactiveInboxItem& capture);
    const QHash<QString, ProactiveInboxItem>& pendingOptimisticCaptureByID() const { return m_pendingOptimisticCaptureByID; }
    static constexpr int maxPendingOptimisticCaptures = 32;

    // --- capture projects and vault folders (ActivityViewModelProjects.cpp) -------------------
    QCoro::Task<std::optional<CaptureProject>> createCaptureProject(CancelToken token, QUrl baseURL, QString authToken,
                                                                    QString name);
    QCoro::Task<bool> deleteCaptureProject(CancelToken token, QUrl baseURL, QString authToken, QString projectID);
    QCoro::Task<bool> reorderCaptureProjects(CancelToken token, QUrl baseURL, QString authToken, QStringList projectIDs);
    QCoro::Task<bool> createVaultFolder(CancelToken token, QUrl baseURL, QString authToken, QString projectID,
                                        QString parentPath, QString name);
    QCoro::Task<bool> moveVaultFolder(CancelToken token, QUrl baseURL, QString authToken, QString projectID,
                                      QString fromPath, QString toParentPath);
    QCoro::Task<bool> deleteVaultFolder(CancelToken token, QUrl baseURL, QString authToken, QString projectID,
                                        QString folderPath);
    void replaceCaptureProject(const CaptureProject& project);
    void applyCaptureProjectOrder(const QStringList& projectIDs);

    // --- project workspace (ActivityProjectWorkspace) ----------------------------------------
    ActivityProjectWorkspace* workspace() const { return m_workspace.get(); }
    // Loads the whole workspace, then each named project's own first page; only the newest load publishes.
    QCoro::Task<> fetchPatternWorkspace(CancelToken token, QUrl baseURL, QString authToken, QStringList projectIDs);
    QCoro::Task<> loadMoreWorkspaceCaptures(CancelToken token, QUrl baseURL, QString authToken, QString projectID);
    bool hasMoreWorkspaceCaptures(const QString& projectID) const;
    bool projectWorkspaceLoading() const;
    const std::optional<QString>& projectWorkspaceError() const;
    const std::optional<QString>& projectWorkspaceLoadMoreError() const;
    bool projectWorkspaceLoadingMore() const;

    // --- archived and recently deleted notes (ActivityNotesArchive) -----------------------------
    ActivityNotesArchive* archive() const { return m_archive.get(); }
    QCoro::Task<> loadArchivedInbox(CancelToken token, QUrl baseURL, QString authToken);
    QCoro::Task<> loadDeletedVaultItems(CancelToken token, QUrl baseURL, QString authToken);
    const QList<ProactiveInboxItem>& archivedInboxItems() const;
    bool archivedInboxLoading() const;
    const std::optional<QString>& archivedInboxError() const;
    const QList<ProactiveInboxItem>& deletedVaultItems() const;
    bool deletedVaultLoading() const;
    const std::optional<QString>& deletedVaultError() const;

    // --- export, digest and retry (ActivityViewModelExport.cpp) ----------------------------------
    static constexpr const char* exportSchema = "kavo.activity.export.v1";
    // The export document (indented, keys sorted) or {"error":"export_failed"}.
    QString exportJSON(const QList<ActivityItem>& items) const;
    // The plain-text digest grouped by run, summaries redacted.
    static QString digestText(const QList<ActivityItem>& items);
    // Runs the event's scheduled job again; the text says how that went.
    static QCoro::Task<QString> retryScheduledJob(CancelToken token, ActivityItem item, BackendEndpointRef backend);

    // A request of this model: 30 s, the token only to the backend's own origin; a "localhost"
    // base URL goes to 127.0.0.1 unless `rewriteLocalhost` is false.
    static QCoro::Task<BackendReply> sendActivityRequest(CancelToken token, QUrl baseURL, QString authToken, QString path,
                                                         QueryItems query, QByteArray method,
                                                         std::optional<QJsonObject> body, bool rewriteLocalhost = true);

signals:
    void connectedChanged(bool connected);
    void activeItemsChanged();
    void recentItemsChanged();
    void seenItemIDsChanged();
    void inboxItemsChanged();
    void inboxLoadingChanged(bool loading);
    void inboxErrorChanged();
    void captureProjectsChanged();
    void archivedInboxChanged();
    void deletedVaultChanged();
    void projectWorkspaceItemsChanged();
    // Loading, error, paging and revision fields of the workspace.
    void projectWorkspaceStateChanged();

private:
    friend class ActivityProjectWorkspace;

    // One stream payload with the start it belongs to: payloads of an earlier start are never applied.
    struct StreamPayload
    {
        quint64 generation = 0;
        QString text;
    };
    struct StreamEnd
    {
        bool failed = false;
        QString error;
    };
    struct Connection
    {
        QUrl baseURL;
        QString authToken;
        bool operator==(const Connection&) const = default;
    };

    std::optional<Connection> currentConnection() const;
    // After a restore or an imported package: what was read of the store is read again.
    void readReplacedStore();
    QCoro::Task<> readReplacedLists(CancelToken token, Connection connection);
    void takeStartSnapshot();
    void setConnected(bool connected);
    void setInboxItems(QList<ProactiveInboxItem> items);
    void setInboxLoading(bool loading);
    void setInboxError(const std::optional<QString>& error);
    // Applies one payload without publishing; true when it changed something.
    bool applyActivityPayload(const QString& payload, QSet<QString>& kanbanThreads);
    void trimRecentItems();
    void setRecentItems(QList<ActivityItem> items);
    void publishActiveItems();
    void appendProactiveRecentItem(const ActivityItem& item);
    void replaceInboxKind(const QString& itemType, const QList<ProactiveInboxItem>& items);
    void removeInboxItems(const QString& itemID);
    void rememberSeenOrder(const QString& id);
    void setProjectWorkspaceItems(QList<ProactiveInboxItem> items);
    void setCaptureProjects(QList<CaptureProject> projects);
    // Sends one change of a project's vault folders and takes the project of the reply.
    QCoro::Task<bool> sendVaultFolderChange(CancelToken token, QUrl baseURL, QString authToken, QString projectID,
                                            const char* action, QJsonObject body, const char* errorLog);
    // Takes the backend's confirmed capture into the lists and drops its optimistic copy.
    void settleConfirmedCapture(const ProactiveInboxItem& capture, bool archivedListChanges);
    // Sends one capture operation and reads the "capture" of its reply (nothing on any failure).
    QCoro::Task<std::optional<ProactiveInboxItem>> sendCaptureOperation(CancelToken token, QUrl baseURL, QString authToken,
                                                                        QString path, QByteArray method,
                                                                        std::optional<QJsonObject> body,
                                                                        const char* errorLog, bool logHTTPStatus);

    QCoro::Task<> runActivityStream(CancelToken token, quint64 generation);
    QCoro::Task<StreamEnd> readActivityStream(CancelToken token, Connection connection, quint64 generation);
    QCoro::Task<> runStalePrune(CancelToken token);
    QCoro::Task<> runInboxPolling(CancelToken token);

    Timings m_timings;
    Clock m_clock;
    BackendEndpointRef m_backend;
    bool m_started = false;
    std::optional<Connection> m_startSnapshot; // the start's one snapshot, until it is asked for
    quint64 m_streamGeneration = 0;

    bool m_connected = false;
    QHash<QString, ActivityItem> m_activeByKey;
    QList<ActivityItem> m_activeItems;
    QList<ActivityItem> m_recentItems;
    RecentItemKeys m_recentKeys; // activeItemKey of each recent entry, in step with m_recentItems
    // A snapshot is made before the stream events that arrive while it is on its way: those
    // events are applied again over it, so a late snapshot never takes newer activity back.
    int m_snapshotsInFlight = 0;
    QList<ActivityItem> m_itemsSinceSnapshotRequest;
    QSet<QString> m_seenItemIDs;
    QStringList m_seenOrder; // the same ids, oldest mark first

    QList<ProactiveInboxItem> m_inboxItems;
    bool m_inboxLoading = false;
    std::optional<QString> m_inboxError;
    QList<CaptureProject> m_captureProjects;
    QSet<QString> m_seenProactiveIDs;

    QList<ProactiveInboxItem> m_projectWorkspaceItems;
    QHash<QString, ProactiveInboxItem> m_pendingOptimisticCaptureByID;
    std::unique_ptr<ActivityNotesArchive> m_archive;

    std::unique_ptr<ActivityProjectWorkspace> m_workspace;

    std::function<void(const QSet<QString>&)> m_onKanbanCoordinatorActivity;

    QObject* m_batchSubscription = nullptr;           // deleting it ends the throttle subscription
    BurstThrottle<StreamPayload> m_eventThrottle{std::chrono::milliseconds(50), 256, BurstOverflowPolicy::flushOnFull};

    // Declared last: cancelled before the state above goes away.
    OwnedTask m_pollTask;
    OwnedTask m_sseTask;
    OwnedTask m_staleTask;
    OwnedTask m_proactiveTask;
    OwnedTask m_replacedStoreTask;
};

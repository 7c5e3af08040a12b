#pragma once

#include "app/DisplayWindowItem.h"
#include "platform/OwnedTask.h"
#include "results/ResultsCatalogState.h"
#include "results/ResultsCommitClient.h"
#include "results/ResultsLastSeenMarks.h"
#include "results/ResultsProjectLoadState.h"
#include "results/ResultsWireRecords.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <map>
#include <memory>
#include <utility>

class BackendEndpoint;
class PythonBackend;
class UserDefaults;
class ChatMessage;

// What saving an edited deliverable came to.
struct ResultsEditOutcome
{
    enum class Kind { saved, newerRevisionExists, failed, unchanged };
    Kind kind = Kind::failed;
    std::optional<qint64> revision; // saved (optional) and newerRevisionExists
    QString text;                   // failed

    static ResultsEditOutcome saved(std::optional<qint64> revision) { return {Kind::saved, revision, {}}; }
    static ResultsEditOutcome newerRevisionExists(qint64 revision) { return {Kind::newerRevisionExists, revision, {}}; }
    static ResultsEditOutcome failed(const QString& text) { return {Kind::failed, std::nullopt, text}; }
    static ResultsEditOutcome unchanged() { return {Kind::unchanged, std::nullopt, {}}; }
};

// The state of the latest commit or save of the bound conversation.
enum class ResultsCommitState { idle, saving, failed };

// What routing a display item to the session came to.
struct ResultsDisplayItemOutcome
{
    enum class Kind { rejected, duplicate, taken };
    Kind kind = Kind::rejected;
    bool isNewRevision = false; // taken: a committed item whose revision is new for the conversation
    bool flaggedUnseen = false; // taken: what recording it as the conversation's newest flagged

    static ResultsDisplayItemOutcome rejected() { return {}; }
    static ResultsDisplayItemOutcome duplicate() { return {Kind::duplicate, false, false}; }
    static ResultsDisplayItemOutcome taken(bool isNew, bool flagged) { return {Kind::taken, isNew, flagged}; }
    bool operator==(const ResultsDisplayItemOutcome&) const = default;
};

// The Results workspace's state: the conversation it follows, the deliverables recorded per
// conversation, the catalog, the project and revisions on screen and the last-seen marks. Its
// operations are split by topic over ResultsSession*.cpp; every load checks a generation
// counter after its await, so a superseded or cancelled one writes nothing.
class ResultsSession : public QObject
{
    Q_OBJECT
public:
    // What recording a display item came to.
    struct IngestOutcome
    {
        bool refusedThread = false;
        bool duplicate = false;
        bool newCommittedRevision = false;
        bool newlyMarkedUnseen = false;
    };

    // A session on the standard user defaults.
    explicit ResultsSession(QObject* parent = nullptr);
    // A session whose persisted state lives in `defaults`; it is read once, here.
    ResultsSession(UserDefaults& defaults, QObject* parent);

    // Published state.
    const std::optional<DisplayWindowItem>& current() const { return m_current; }
    bool boundPendingUnseenInline() const { return m_boundPendingUnseenInline; }
    ResultsCommitState commitState() const { return m_commitState; }
    const std::optional<QString>& commitError() const { return m_commitError; }
    const std::optional<QString>& projectTitle() const { return m_projectTitle; }
    const std::optional<qint64>& revisionNumber() const { return m_revisionNumber; }
    const std::optional<qint64>& revisionCount() const { return m_revisionCount; }
    const QList<ResultsRevisionSummary>& revisionSummaries() const { return m_revisionSummaries; }
    const std::optional<qint64>& selectedRevisionNumber() const { return m_selectedRevisionNumber; }
    const std::optional<QString>& viewingProjectID() const { return m_viewingProjectID; }

    const std::optional<QString>& manifestLoadError() const { return m_manifestLoadError; }
    const QHash<QString, QList<ResultsRevisionSummary>>& revisionsByProjectID() const { return m_revisionsByProjectID; }
    const QHash<QString, qint64>& lastKnownRevisionNumber() const { return m_lastKnownRevisionNumber; }
    // `viewingProjectID`, else the bound project.
    std::optional<QString> viewedProjectID() const;

    // Writes a fetched project into the revision list (newest first, files present) and header.
    void applyProjectPayload(const ResultsCommitClient::ProjectPayload& payload);
    // Refreshes the revision list of the given project, else of the viewed one; a reply is used
    // only while it is the newest refresh and its project is still viewed.
    void refreshManifest(BackendEndpoint* backend, const std::optional<QString>& projectID = std::nullopt);

    // Persisted state as loaded (and normalised) at construction.
    bool lastSeenBaselineCompleted() const { return m_lastSeenBaselineCompleted; }
    bool lastSeenMigratedToProject() const { return m_lastSeenMigratedToProject; }
    const ResultsLastSeenMarks& lastSeenMarks() const { return m_lastSeenMarks; }
    const QHash<QString, qint64>& legacyThreadLastSeen() const { return m_legacyThreadLastSeen; }
    const QHash<QString, QString>& pendingInlineFenceHashByThread() const { return m_pendingInlineFenceHashByThread; }
    // Stores the pending inline hashes under their key (nothing is written when encoding fails).
    void savePendingInlineFenceHashes();

    // The project of the bound conversation: its latest item's, else its catalog row's, else
    // (while nothing is opened explicitly) the one on screen.
    std::optional<QString> boundProjectID() const;
    // Whether the newest revision of the viewed project is on screen (true with none selected).
    bool isViewingLatestRevision() const;
    // Whether the project opened explicitly belongs to another conversation than the bound one.
    bool isViewingForeignProject() const;

    bool isResultsWorkspaceForeground = false;

    const QString& boundThreadID() const { return m_boundThreadID; }
    // Binds the session to a thread (also to none); a change drops what was shown for the old one.
    void bindThread(const QString& threadID, PythonBackend* backend);
    void bindThread(const QString& threadID, BackendEndpoint* backend);
    // Hands the chat's messages over; deliverables fenced in them are the Results area's to find.
    void ingestThreadMessages(const QList<ChatMessage>& messages, const QString& threadID, PythonBackend* backend,
                              const std::optional<QString>& conversationTitle);
    // The newest fenced deliverable of the agent replies, as an inline item.
    void ingestThreadMessages(const QList<ChatMessage>& messages, const QString& threadID, BackendEndpoint* backend,
                              const std::optional<QString>& conversationTitle);
    static std::optional<DisplayWindowItem> latestFencedItem(const QList<ChatMessage>& messages);
    // SHA-256 of "<type>\n<body>" as 64 lower-case hex digits.
    static QString fenceHash(const QString& contentType, const std::optional<QString>& body);
    static QString commitFailureText(const std::optional<QString>& serverText);
    // A save the backend made whose file is not in the results folder here.
    static QString missingArtifactText();
    // Records the item as the thread's newest; true when a project or thread was flagged unseen.
    bool applyLatestItem(const DisplayWindowItem& item, const QString& threadID, bool isNewRevision);
    void markPendingInline(const QString& threadID, const QString& hash);
    bool reconcilePendingInline(const QString& threadID, const QString& hash);
    void settlePendingInline(const QString& threadID, bool isNewRevision);
    void restoreBoundPendingInline(const QString& threadID);
    void clearPendingInline(const QString& threadID);
    void flagArrivedRevisionUnseen(const QString& projectID, const QString& threadID, qint64 revision);
    // The main window's older names for receiveDisplayItem and isKnownCommittedRevision.
    IngestOutcome ingestDisplayItem(const DisplayWindowItem& item, const QString& threadID, PythonBackend* backend,
                                    const std::optional<QString>& selectedThreadID);
    bool hasLatestCommittedRevision(const QString& threadID, const QString& projectID, int revision) const
    {
        return isKnownCommittedRevision(threadID, projectID, revision);
    }
    // The newest item recorded for a thread.
    std::optional<DisplayWindowItem> latestItem(const QString& threadID) const;

    // The catalog's rows, paging, search text and load states.
    const ResultsCatalogState& catalog() const { return m_catalog; }
    // What is loading onto the screen, and what failed.
    const ResultsProjectLoadState& projectLoad() const { return m_projectLoad; }

    // The catalog: pages of 50 rows in the backend's order, filtered by the search text.
    // Loads the first page (without a ready backend: "Backend not ready." and nothing else).
    void loadCatalog(BackendEndpoint* backend, bool refreshUnseen);
    void loadCatalog(PythonBackend* backend, bool refreshUnseen);
    // Applies a search edit: cleaned, then loaded after a 0.3 s pause (at once when cleared).
    void setCatalogSearchQuery(const QString& text, BackendEndpoint* backend);
    // Appends the next page when there is one and nothing is loading.
    void loadMoreCatalog(BackendEndpoint* backend);
    std::optional<QString> activeCatalogQuery() const;
    // The search text as applied: trimmed, without control characters, at most 120 characters.
    static QString cleanedCatalogSearchQuery(const QString& text);


    // Opening projects and revisions. Each load re-checks its generation and that its project is
    // still the viewed one before it changes what is on screen.
    void openProject(const QString& projectID, PythonBackend* backend, std::optional<int> revision);
    void openProject(const QString& projectID, BackendEndpoint* backend, std::optional<qint64> revision = std::nullopt);
    void returnToBoundConversation(BackendEndpoint* backend);
    // Drops the revision selection and shows the viewed project's newest revision.
    void showLatestRevision(BackendEndpoint* backend);
    void loadProject(BackendEndpoint* backend, const QString& projectID);
    void showLatestFromPayload(const ResultsCommitClient::ProjectPayload& payload, BackendEndpoint* backend);
    // Shows a listed revision of the viewed project: from its local file, else from the backend.
    void selectRevision(qint64 number, BackendEndpoint* backend);
    std::optional<DisplayWindowItem> makeLocalRevisionItem(const ResultsRevisionSummary& summary,
                                                           const QString& projectID, BackendEndpoint* backend) const;
    // The focus sent with the Results chat's messages: "project_id", "title", "revision".
    QVariantMap resultsFocus() const;
    void showRevisionHeader(const std::optional<DisplayWindowItem>& item);
    void clearRevisionHeader();

    // The highest revision known of the project on screen: of its loaded revisions, else the
    // one shown.
    std::optional<qint64> newestKnownRevisionNumber() const;
    // Commits an edit as a new revision of the item's project; refuses when a newer revision
    // than `baseRevision` exists unless `overwriteNewer`.
    QCoro::Task<ResultsEditOutcome> saveEditedDeliverable(CancelToken token, QString content, DisplayWindowItem item,
                                                          std::optional<qint64> baseRevision, bool overwriteNewer,
                                                          BackendEndpoint* backend);

    // Stepping, deleting and the sidebar outline.
    void stepRevision(qint64 delta, BackendEndpoint* backend);
    // True when the backend deleted the revision on screen; then what is shown is reloaded.
    QCoro::Task<bool> deleteCurrentRevision(CancelToken token, BackendEndpoint* backend);
    QList<ResultsRevisionSummary> outlineRevisions(const QString& projectID) const;
    void ensureOutlineRevisions(const QString& projectID, BackendEndpoint* backend);

    // Following a conversation. Loads the newest committed deliverable of the thread (else the
    // bound one) and shows it while the pane follows that thread; only the backend's "none"
    // (404) drops a committed item shown before.
    void hydrate(BackendEndpoint* backend, const std::optional<QString>& threadID = std::nullopt);
    // Takes a display item of a conversation's stream: a committed artifact is recorded at once,
    // any other item is shown (for the bound conversation) while the newest revision is polled.
    ResultsDisplayItemOutcome receiveDisplayItem(const DisplayWindowItem& item, const QString& threadID,
                                                 BackendEndpoint* backend,
                                                 const std::optional<QString>& visibleThreadID);
    // Whether the conversation's latest item is that committed revision of that project.
    bool isKnownCommittedRevision(const QString& threadID, const QString& projectID, qint64 revision) const;
    // Polls the conversation's newest revision (8 tries 0.25 s apart, then one last) until it is
    // newer than the one known or carries the inline item's content.
    void pollLatestAfterInlineItem(BackendEndpoint* backend, const QString& threadID,
                                   const std::optional<QString>& inlineContentHash = std::nullopt);
    // Raises and returns the hydrate generation of a conversation.
    quint64 nextHydrateGeneration(const QString& threadID);

    // Unseen results and last-seen marks.
    bool isProjectUnseen(const ResultsProjectSummary& row) const;
    std::optional<QString> threadIDForProject(const QString& projectID) const;
    bool projectBelongsToThread(const QString& projectID, const QString& threadID) const;
    std::optional<qint64> latestKnownRevision(const QString& projectID) const;
    std::optional<qint64> revisionToMarkSeen(const QString& projectID) const;
    bool shouldFlagUnseen(const QString& projectID, const QString& threadID) const;
    bool insertUnseen(const QString& projectID, const QString& threadID);
    bool flagProjectUnseen(const QString& projectID, const QString& threadID);
    bool flagThreadUnseen(const QString& threadID);
    void scanCatalogForUnseen(const QList<ResultsProjectSummary>& rows);
    void settleThreadHint(const QString& projectID);
    void markProjectSeen(const QString& projectID);
    void markThreadSeen(const QString& threadID);
    // After the main window showed a conversation's Results; `broughtToFront` when it switched
    // to the Results workspace for it.
    void markShownResultsSeen(const QString& threadID, const std::optional<QString>& projectID, bool broughtToFront);
    // Drops a deleted project's unseen state and mark.
    void forgetProjectMarks(const QString& projectID);
    void setLastSeenMark(const QString& projectID, qint64 revision, double at);
    void saveLastSeenMarks(const std::optional<QString>& keep);
    const QSet<QString>& unseenThreadHints() const { return m_unseenThreadHints; }

    // Last-seen baseline and the move of older per-conversation marks, by walking the catalog.
    void seedBaselineMarks(const QList<ResultsProjectSummary>& rows, quint64 generation, bool& changed);
    void migrateLegacyMarks(const QList<ResultsProjectSummary>& rows);
    void seedUnmarkedProjects(const QList<ResultsProjectSummary>& rows);
    QCoro::Task<> runBaselineWalk(CancelToken token, BackendEndpoint* backend,
                                  std::optional<ResultsCommitClient::CatalogPage> firstPage, quint64 generation);
    QCoro::Task<> runMigrationWalk(CancelToken token, BackendEndpoint* backend,
                                   std::optional<ResultsCommitClient::CatalogPage> firstPage, quint64 generation);
    QCoro::Task<> runUnseenWalk(CancelToken token, BackendEndpoint* backend,
                                std::optional<ResultsCommitClient::CatalogPage> firstPage, quint64 generation);

    const QHash<QString, QString>& lastCommittedFenceHash() const { return m_lastCommittedFenceHash; }
    void focusThread(const QString& threadID, bool switchedWorkspace, const std::optional<QString>& projectID);
    const QString& focusedThreadID() const { return m_focusedThreadID; }
    // Renaming and deleting projects.
    // Sends a checked one-line title; failures land in renameError.
    QCoro::Task<bool> renameProject(CancelToken token, QString projectID, QString title, BackendEndpoint* backend);
    // A new title (already one line, at most 120 characters) reaches every loaded copy; loads of
    // the viewed project that could bring the old one back are dropped.
    void applyProjectRename(const QString& projectID, const QString& title, const QString& updatedAt,
                            BackendEndpoint* backend);
    void applyProjectRename(const QString& projectID, const QString& title, const QString& updatedAt,
                            PythonBackend* backend);
    void renameInLoadedState(const QString& projectID, const QString& title, const QString& updatedAt);
    void updateCatalogRowTitle(const QString& projectID, const QString& title, const QString& updatedAt);
    void refilterCatalogAfterRename();
    void upsertCatalogRow(const ResultsProjectSummary& row);
    // True once the backend confirmed; then the project's marks, items and view go.
    QCoro::Task<bool> deleteProject(CancelToken token, QString projectID, BackendEndpoint* backend);
    QCoro::Task<bool> deleteViewedProject(CancelToken token, BackendEndpoint* backend);
    const std::optional<QString>& renameError() const { return m_renameError; }
    // A rename sheet that opens or closes clears the last rename's failure.
    void clearRenameError();
    // "Title is too long (maximum 120 characters)."
    static QString renameTitleTooLongText();
    bool isRenamingProject() const { return m_isRenamingProject; }
    // Rows ordered by their "updated_at" text, newest first; equal texts keep their order.
    static void sortCatalogByUpdatedAt(QList<ResultsProjectSummary>& rows);
    static constexpr int kRenameTitleLimit = 120;

    // Unseen projects light the workspace badge, else a pending inline deliverable of the bound
    // conversation; thread hints alone do not.
    bool hasUnseenResults() const { return !m_unseenProjectIDs.isEmpty() || m_boundPendingUnseenInline; }
    const QSet<QString>& unseenProjectIDs() const { return m_unseenProjectIDs; }

signals:
    // Any published field changed.
    void sessionChanged();
    void boundThreadChanged();
    void catalogChanged();
    void unseenChanged();
    void focusRequested();

protected:
    // For the operations that move what is on screen; each announces the change.
    void setViewedRevisionState(const std::optional<qint64>& revisionCount,
                                const QList<ResultsRevisionSummary>& summaries,
                                const std::optional<qint64>& selectedRevisionNumber,
                                const std::optional<QString>& viewingProjectID);
    void setLastKnownRevisionNumber(const QString& threadID, qint64 revision);
    void setCurrent(const std::optional<DisplayWindowItem>& item);
    void setPendingInlineFenceHash(const QString& threadID, const std::optional<QString>& hash);
    void setBoundPendingUnseenInline(bool pending);

private:
    void loadPersistedState();
    // The payload's revisions whose files are present, highest number first.
    static QList<ResultsRevisionSummary> newestFirstRevisionSummaries(const ResultsCommitClient::ProjectPayload& payload);
    void loadLastSeenMarks();
    void runAutoCommit(BackendEndpoint* backend, const QString& threadID, const DisplayWindowItem& item,
                       const QString& body, const std::optional<QString>& conversationTitle, const QString& hash);
    QCoro::Task<> applyCommitResult(CancelToken token, CommitFenceResult result, BackendEndpoint* backend,
                                    QString threadID, QString hash);
    bool followsBoundConversation() const { return !m_viewingProjectID && !m_selectedRevisionNumber; }
    QCoro::Task<> runProjectLoad(CancelToken token, BackendEndpoint* backend, QString projectID, quint64 generation);
    QCoro::Task<> runRevisionSelection(CancelToken token, BackendEndpoint* backend, QString projectID, qint64 number,
                                       quint64 generation);
    void handleRevisionLoadFailure(BackendEndpoint* backend, const QString& projectID, quint64 generation);
    void showRevisionItem(const DisplayWindowItem& item);
    void emptyViewedCatalogProject();
    bool isStillViewed(const QString& projectID) const;
    void applyHydratedLatest(const ResultsCommitClient::LatestFetch& latest, BackendEndpoint* backend,
                             const QString& threadID, quint64 generation);
    void applyPolledItem(const DisplayWindowItem& item, BackendEndpoint* backend, const QString& threadID);
    void markProjectAtRevisionToMark(const QString& projectID);
    // Whether a project without a mark is older than every kept mark while the marks are full,
    // so that the marks dropped past the limit do not turn old projects unseen again.
    bool isOlderThanKeptMarks(const ResultsProjectSummary& row) const;
    enum class CatalogWalkEnd { reachedEnd, emptyPageWithMore, failed, superseded };
    QCoro::Task<CatalogWalkEnd> walkUnfilteredCatalog(CancelToken token, BackendEndpoint* backend, quint64 generation,
                                                      qint64 offset,
                                                      std::function<void(const QList<ResultsProjectSummary>&)> perPage);
    void finishLegacyMigration();
    void fetchRenamedProject(BackendEndpoint* backend, const QString& projectID, const QString& title,
                             const QString& updatedAt);

    UserDefaults& m_userDefaults;
    std::optional<DisplayWindowItem> m_current;
    bool m_boundPendingUnseenInline = false;
    ResultsCommitState m_commitState = ResultsCommitState::idle;
    std::optional<QString> m_commitError;
    std::optional<QString> m_projectTitle;
    std::optional<qint64> m_revisionNumber;
    std::optional<qint64> m_revisionCount;
    QList<ResultsRevisionSummary> m_revisionSummaries;
    std::optional<qint64> m_selectedRevisionNumber;
    std::optional<QString> m_viewingProjectID;
    QHash<QString, qint64> m_lastKnownRevisionNumber;
    QHash<QString, QList<ResultsRevisionSummary>> m_revisionsByProjectID;
    std::optional<QString> m_manifestLoadError;
    quint64 m_manifestGeneration = 0;
    bool m_lastSeenBaselineCompleted = false;
    bool m_lastSeenMigratedToProject = false;
    ResultsLastSeenMarks m_lastSeenMarks;
    QHash<QString, qint64> m_legacyThreadLastSeen;
    QHash<QString, QString> m_pendingInlineFenceHashByThread;
    QString m_boundThreadID;
    QHash<QString, DisplayWindowItem> m_latestItemByThread;
    QSet<QString> m_unseenProjectIDs;
    QSet<QString> m_unseenThreadHints;
    QString m_focusedThreadID;
    ResultsCatalogState m_catalog;
    ResultsProjectLoadState m_projectLoad;
    QHash<QString, quint64> m_hydrateGeneration;
    QHash<QString, QString> m_lastCommittedFenceHash;
    std::optional<QString> m_renameError;
    bool m_isRenamingProject = false;

    // Last, so they are cancelled before the state they write goes.
    OwnedTask m_manifestTask;
    OwnedTask m_commitTask;
    OwnedTask m_projectLoadTask;
    OwnedTask m_selectTask;
    OwnedTask m_hydrateTask;
    std::map<QString, std::unique_ptr<OwnedTask>> m_outlineRevisionTasks;
    std::map<QString, std::unique_ptr<OwnedTask>> m_renamedProjectFetchTasks;
    OwnedTask m_catalogSearchDebounceTask;
    OwnedTask m_catalogAppendTask;
    OwnedTask m_catalogTask;
};

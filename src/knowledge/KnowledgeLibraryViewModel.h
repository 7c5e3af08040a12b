#pragma once

#include "app/BackendEndpointRef.h"
#include "app/BackendReply.h"
#include "app/BackendURL.h"
#include "chat/approvals/DocumentChangeRow.h"
#include "knowledge/CorporaLoadState.h"
#include "knowledge/KnowledgeAddPlanner.h"
#include "knowledge/KnowledgeFolderPhase.h"
#include "knowledge/KnowledgeCatalogSourceSortMode.h"
#include "knowledge/KnowledgeClaim.h"
#include "knowledge/KnowledgeConnectionEdge.h"
#include "knowledge/KnowledgeConnectionSource.h"
#include "knowledge/KnowledgeConnectionsResponse.h"
#include "knowledge/KnowledgeCorpusAdminClient.h"
#include "knowledge/KnowledgeCorpusAdminService.h"
#include "knowledge/KnowledgeContradiction.h"
#include "knowledge/KnowledgeCorpusRow.h"
#include "knowledge/KnowledgeDocumentRef.h"
#include "knowledge/KnowledgeEntity.h"
#include "knowledge/KnowledgeGapRow.h"
#include "knowledge/KnowledgeIntraCorpusTheme.h"
#include "knowledge/KnowledgeOutlineItem.h"
#include "knowledge/KnowledgeOutsideWorkspaceOffer.h"
#include "knowledge/KnowledgeReaderFindMatch.h"
#include "knowledge/KnowledgeReaderTab.h"
#include "knowledge/KnowledgeReaderTypography.h"
#include "knowledge/KnowledgeReadingBuildResult.h"
#include "knowledge/KnowledgeReadingText.h"
#include "knowledge/KnowledgeRequestFailure.h"
#include "knowledge/KnowledgeSearchHitRow.h"
#include "knowledge/KnowledgeSearchScope.h"
#include "knowledge/KnowledgeSemanticTheme.h"
#include "knowledge/KnowledgeSharedTopic.h"
#include "knowledge/KnowledgeSourceRow.h"
#include "knowledge/KnowledgeStatusLine.h"
#include "knowledge/KnowledgeStoreConsistency.h"
#include "knowledge/KnowledgeUnifiedSearchHitRow.h"
#include "platform/OwnedTask.h"

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <concepts>
#include <functional>
#include <list>
#include <memory>
#include <optional>

class BackendEndpoint;
class KnowledgeLibraryGraph;
class KnowledgeLibraryJobs;
class KnowledgeLibraryMaintenance;
class KnowledgeLibraryConnections;
class KnowledgeLibraryGaps;
class KnowledgeLibrarySearchSetup;
class KnowledgeLibrarySearch;
class KnowledgeLibraryReader;
class KnowledgeLibraryAdding;
class KnowledgeOriginalLoader;
class PythonBackend;

// Where a knowledge POST writes its failure text: nowhere, the status line or the graph's line.
enum class KnowledgeStatusProperty { none, statusMessage, graphStatusMessage };

using KnowledgeSlugTexts = QMap<QString, QString>;
using KnowledgeSlugFractions = QMap<QString, double>;
using KnowledgeSlugSet = QSet<QString>;
using KnowledgeCatalogsBySlug = QMap<QString, QList<KnowledgeSourceRow>>;
using KnowledgeTopicIndex = QHash<QString, QList<KnowledgeTopicCorpus>>;

// A published property: a getter, a setter that announces the change through the signal of
// its group (only when the value changed), and the field with its initial value.
#define KAVO_KNOWLEDGE_PUBLISHED(Type, name, setter, group, ...)                                     \
public:                                                                                             \
    const Type& name() const { return m_##name; }                                                   \
    void setter(const Type& value) { assignPublished(m_##name, value, &KnowledgeLibraryViewModel::group); } \
                                                                                                    \
private:                                                                                            \
    Type m_##name{__VA_ARGS__}

// The knowledge library's one model: the folders, the selection and catalog, the outline, moves
// and the status line, with its topics beside it as objects of their own (the running jobs,
// search, search setup, connections, gaps, the reader, the graph, the Add Documents sheet and
// maintenance), each reached through its accessor. Views read their state and call their
// operations; only the model and its topics talk to the backend, through its requests.
//
// Operations that wait are coroutines taking the caller's CancelToken; startOperation runs one
// on a task the model owns, so a view can fire it and go away. Published properties announce
// changes by group.
class KnowledgeLibraryViewModel : public QObject
{
    Q_OBJECT
public:
    // How long knowledge reads may take; the folder list is retried once, more patiently,
    // after a time-out.
    struct Timeouts
    {
        std::chrono::milliseconds request{25000};
        std::chrono::milliseconds listRetry{45000};
        std::chrono::milliseconds listRetryPause{600};
    };

    explicit KnowledgeLibraryViewModel(QObject* parent = nullptr);
    ~KnowledgeLibraryViewModel() override;

    // -- library list, topic index and running jobs -------------------------------------------
    KAVO_KNOWLEDGE_PUBLISHED(QList<KnowledgeCorpusRow>, corpora, setCorpora, libraryChanged);
    KAVO_KNOWLEDGE_PUBLISHED(CorporaLoadState, corporaLoadState, setCorporaLoadState, libraryChanged);
    KAVO_KNOWLEDGE_PUBLISHED(QList<KnowledgeTopicCorpus>, alsoInCorpora, setAlsoInCorpora, libraryChanged);

    // -- selection and catalog ----------------------------------------------------------------
    KAVO_KNOWLEDGE_PUBLISHED(std::optional<QString>, selectedSlug, setSelectedSlug, selectionChanged);
    KAVO_KNOWLEDGE_PUBLISHED(std::optional<QString>, selectedSourceID, setSelectedSourceID, selectionChanged);
    KAVO_KNOWLEDGE_PUBLISHED(KnowledgeSlugSet, expandedFolderSlugs, setExpandedFolderSlugs, selectionChanged);
    KAVO_KNOWLEDGE_PUBLISHED(QSet<KnowledgeOutlineItem>, outlineSelectionSet, setOutlineSelectionSet, selectionChanged);
    KAVO_KNOWLEDGE_PUBLISHED(QList<KnowledgeSourceRow>, catalogSources, setCatalogSources, catalogChanged);
    KAVO_KNOWLEDGE_PUBLISHED(KnowledgeCatalogsBySlug, catalogsBySlug, setCatalogsBySlug, catalogChanged);
    KAVO_KNOWLEDGE_PUBLISHED(KnowledgeCatalogSourceSortMode, catalogSourceSortMode, setCatalogSourceSortMode,
                             catalogChanged, KnowledgeCatalogSourceSortMode::digestOrder);
    KAVO_KNOWLEDGE_PUBLISHED(QStringList, catalogTopics, setCatalogTopics, catalogChanged);
    KAVO_KNOWLEDGE_PUBLISHED(qint64, catalogFailedSourceCount, setCatalogFailedSourceCount, catalogChanged, 0);

    // -- requests to present the explorers, and the new-folder question -------------------------
    KAVO_KNOWLEDGE_PUBLISHED(bool, pendingGraphExplorerPresentation, setPendingGraphExplorerPresentation, graphChanged,
                             false);
    KAVO_KNOWLEDGE_PUBLISHED(bool, showNewFolderAlert, setShowNewFolderAlert, folderManagementChanged, false);
    KAVO_KNOWLEDGE_PUBLISHED(QString, newFolderName, setNewFolderName, folderManagementChanged);

public:
    // -- workspace link and pending open requests ---------------------------------------------
    BackendEndpoint* backend() const;
    // The guarded link itself, for the topics that read it at each request.
    const BackendEndpointRef& backendLink() const { return m_backend; }
    // The supervisor, held weakly: the model never keeps it alive.
    void setBackend(BackendEndpoint* backend);
    void setBackend(PythonBackend* backend);

    bool isWorkspaceForeground() const { return m_isWorkspaceForeground; }
    // Entering the workspace only raises the flag (bootstrap follows); leaving it stops the
    // stream, the poll and the staleness sweep first.
    void setWorkspaceForeground(bool foreground);

    const std::optional<QString>& pendingCorpusLabel() const { return m_pendingCorpusLabel; }
    const std::optional<QString>& pendingOpenSourceID() const { return m_pendingOpenSourceID; }
    const std::optional<qint64>& pendingOpenPage() const { return m_pendingOpenPage; }
    void setPendingOpenRequest(const std::optional<QString>& corpusLabel, const std::optional<QString>& sourceID,
                               const std::optional<qint64>& page);

    KnowledgeOriginalLoader* originalLoader() const { return m_originalLoader; }

    // Bookkeeping that no view observes, readable for the operations that follow it.
    const KnowledgeTopicIndex& topicIndex() const { return m_topicIndex; }

    // -- the topics, each an object with its own fields, announcing through the signals below ----
    KnowledgeLibraryJobs* jobs() const { return m_jobs.get(); }
    KnowledgeLibrarySearch* search() const { return m_search.get(); }
    KnowledgeLibrarySearchSetup* searchSetup() const { return m_searchSetup.get(); }
    KnowledgeLibraryConnections* connections() const { return m_connections.get(); }
    KnowledgeLibraryGaps* gaps() const { return m_gaps.get(); }
    KnowledgeLibraryReader* reader() const { return m_reader.get(); }
    KnowledgeLibraryAdding* adding() const { return m_adding.get(); }
    KnowledgeLibraryMaintenance* maintenance() const { return m_maintenance.get(); }
    // What the window reaches of them: the Add Documents sheet, the staleness sweep and the
    // digest stream with its polling.
    void presentAddSheet(const std::optional<QString>& targetSlug);
    void presentAddFromWebSheet();
    bool showAddSheet() const;
    const QString& addTargetKey() const;
    bool addUseURL() const;
    void stopStalenessSweep();
    void stopDigestStream();

    // -- lifecycle ----------------------------------------------------------------------------
    // Runs `operation` on a task the model owns (cancelled when the model goes).
    void startOperation(std::function<QCoro::Task<>(CancelToken)> operation);

    QCoro::Task<> bootstrap(CancelToken token);
    QCoro::Task<> openPendingSource(CancelToken token);
    QCoro::Task<> loadExpandedFolderCatalogs(CancelToken token);

    // -- requests and the status line -----------------------------------------------------------
    const QString& statusMessage() const { return m_statusLine.text(); }
    std::optional<QDateTime> userStatusPinUntil() const { return m_statusLine.pinUntil(); }

    QCoro::Task<bool> waitForBackendReady(CancelToken token);
    // GET of a knowledge path (optionally "?" and an already encoded query). Failures are shown
    // where the path routes them and handed back in the result.
    QCoro::Task<KnowledgeFetchResult> getKnowledgeJSON(CancelToken token, QString path,
                                                       std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    void reportRequestFailure(const QString& message, const QString& path);
    void setStatusMessage(const QString& message, std::optional<double> pinSeconds = std::nullopt);
    void showStatusMessage(const QString& message);
    void clearExpiredStatusPin();
    // The status text replaced as it stands, a pin kept.
    void replaceStatusText(const QString& text);
    // The clock's reading, against which pins and rate limits are measured.
    QDateTime now() const;
    // The time the status pin is measured against; tests put a clock of their own here.
    void setClock(std::function<QDateTime()> clock);
    const Timeouts& timeouts() const { return m_timeouts; }
    void setTimeouts(const Timeouts& timeouts) { m_timeouts = timeouts; }

    // "Request timed out — try again." for a reply our time-out ended, else its transport error.
    static QString timeoutMessage(const BackendReply& reply);

    // POST of a JSON body to a knowledge path: the 2xx body, else nothing, with the failure text
    // written (plainly) into `property`.
    // GET of "knowledge" and checked id components with a query: the 2xx body, else nothing
    // after the failure reached the status line.
    QCoro::Task<std::optional<QByteArray>> getKnowledgePath(CancelToken token, QStringList components, QueryItems query,
                                                            std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    // The failure text is also handed back through `failureText` when given.
    QCoro::Task<std::optional<QByteArray>> postKnowledgeJSON(CancelToken token, QString path, QJsonObject body,
                                                             KnowledgeStatusProperty property,
                                                             QString* failureText = nullptr);
    // "knowledge/<slug>/<leaf>", the slug checked as one path segment.
    static QString folderPath(const QString& slug, const QString& leaf);
    // The base URL and token of admin requests, once the backend is ready; nothing without them.
    QCoro::Task<std::optional<KnowledgeCorpusAdminService::Credentials>> adminCredentials(CancelToken token);

    // -- library list, topic index and status polling --------------------------------------------
    QCoro::Task<> loadCorpora(CancelToken token, bool showLoading);
    QCoro::Task<KnowledgeFetchResult> fetchLibraryList(CancelToken token);
    void settleCorporaLoadState(bool wasEmpty);
    QCoro::Task<> loadTopics(CancelToken token);
    bool showsEmptyLibraryWelcome() const;

    // -- folder selection, folder status and catalog ---------------------------------------------
    void dismissSearchPanel();
    QCoro::Task<> selectFolder(CancelToken token, QString slug);
    QCoro::Task<> refreshFolderStatus(CancelToken token, QString slug);
    QCoro::Task<> applyFolderStatus(CancelToken token, QString slug, bool wasRunning, QJsonObject payload);
    QCoro::Task<> loadCatalog(CancelToken token, QString slug);
    struct FetchedCatalog
    {
        QList<KnowledgeSourceRow> rows;
        QStringList topics;
        qint64 failedCount = 0;
    };
    QCoro::Task<std::optional<FetchedCatalog>> fetchCatalog(CancelToken token, QString slug);
    void refreshAlsoInCorpora();
    KnowledgeCatalogSourceSortMode catalogSortMode(const QString& slug) const;
    void setCatalogSortMode(KnowledgeCatalogSourceSortMode mode, const QString& slug);
    QList<KnowledgeSourceRow> sortedCatalogSources(const QString& slug) const;
    KnowledgeStoreConsistency selectedFolderStoreConsistency() const;

    // Per-folder sort modes and remembered reader pages in the user defaults.
    static KnowledgeCatalogSourceSortMode storedCatalogSortMode(const QString& slug);
    static void saveCatalogSortMode(KnowledgeCatalogSourceSortMode mode, const QString& slug);

    // {"folder", "source" (JSON null without a document)} for the knowledge chat; nothing
    // without a selected folder.
    std::optional<QJsonObject> knowledgeChatContext() const;
    // The trimmed thread id of the folder's (or the library's) conversation; nothing on failure.
    QCoro::Task<std::optional<QString>> openFolderConversation(CancelToken token, std::optional<QString> slug);

    // -- document rename, removal, re-import and refresh ------------------------------------------
    QCoro::Task<> renameSource(CancelToken token, QString slug, QString sourceID, QString title);
    QCoro::Task<> removeSource(CancelToken token, QString slug, QString sourceID);
    QCoro::Task<> removeDocuments(CancelToken token, QList<KnowledgeDocumentRef> refs);
    QCoro::Task<> reimportFolder(CancelToken token, bool staleOnly, bool quiet);
    std::optional<KnowledgeSourceRow> removeCatalogSource(const QString& sourceID);
    void insertCatalogSourceIfMissing(const KnowledgeSourceRow& row);
    std::optional<KnowledgeOutlineItem> currentOutlineItem() const;
    void syncOutlineSelection();
    // The outline highlights what the reader shows: a folder or document opened another way (a
    // search hit, the breadcrumb, an add) replaces a selection that no longer holds it.
    void keepShownItemInOutlineSelection();

    // -- folder labels and the graph's folder --------------------------------------------------
    QString folderLabel(const std::optional<QString>& slug) const;
    std::optional<QString> graphCorpusSlug() const;

    // -- the graph (its own object) and the calls the view model forwards to it ----------------
    KnowledgeLibraryGraph* graph() const { return m_graph.get(); }
    QCoro::Task<> loadGraph(CancelToken token, std::optional<QString> resultMessage = std::nullopt);
    void resetGraphState(bool clearAll);
    QString focusNodeIdForFolder(const QString& slug) const;
    QString graphOperationStatusText(const QString& fallback) const;

    // The folder slug a graph node id names ("knowledge:<slug>:…", trimmed and lower-cased).
    static std::optional<QString> knowledgeNodeFolderSlug(const QString& nodeID);

    // -- the selected document and folder ------------------------------------------------------
    std::optional<KnowledgeSourceRow> selectedSourceRow() const;
    bool selectedFolderIsEmpty() const;
    // The selected folder's phase; nothing without a selected, listed folder.
    std::optional<KnowledgeFolderPhase> selectedFolderStatusKind() const;

    // -- folder outline and folder management -------------------------------------------------
    QList<KnowledgeCorpusRow> outlineFolders() const;
    void setFolderExpanded(const QString& slug, bool expanded);
    QCoro::Task<> ensureFolderCatalog(CancelToken token, QString slug);
    // Fetches the folder's documents again for the navigator (and the shown list when selected).
    QCoro::Task<> refreshFolderCatalog(CancelToken token, QString slug);
    static QString sortModeLabel(KnowledgeCatalogSourceSortMode mode);
    void moveCatalogSources(const QList<qsizetype>& fromOffsets, qsizetype toOffset);
    void applyLocalSourceOrder(const QStringList& order);
    QCoro::Task<> saveSourceOrder(CancelToken token, QString slug, QStringList order, QList<KnowledgeSourceRow> previous);
    QCoro::Task<> applyOutlineSelection(CancelToken token, QSet<KnowledgeOutlineItem> items);
    QCoro::Task<> selectOutlineItem(CancelToken token, std::optional<KnowledgeOutlineItem> item);
    QCoro::Task<> openOutlineDocument(CancelToken token, QString slug, QString sourceID);

    // -- related documents, opening hits and sources, reader pages ------------------------------
    QCoro::Task<> openSearchHit(CancelToken token, KnowledgeSearchHitRow hit);
    QCoro::Task<> openConnectionSource(CancelToken token, KnowledgeConnectionSource source);
    bool selectedSourceHasOriginal() const;
    std::optional<QString> selectedSourceOriginalSkipMessage() const;
    // -- moving and opening documents ----------------------------------------------------------
    QList<KnowledgeDocumentRef> selectedDocumentRefs() const;
    QList<KnowledgeDocumentRef> documentRefsForDrag(const KnowledgeSourceRow& row, const QString& inFolder) const;
    QList<KnowledgeCorpusRow> moveDestinations(const QList<KnowledgeDocumentRef>& refs) const;
    QCoro::Task<> moveSelectedDocuments(CancelToken token, QList<KnowledgeDocumentRef> refs, QString toFolder);
    // The folders a move of `refs` can go to: every listed folder, in list order, that some ref
    // is not in already.
    QList<KnowledgeCorpusRow> moveTargetFolders(const QList<KnowledgeDocumentRef>& refs) const;
    QCoro::Task<> moveSource(CancelToken token, QString fromFolder, QString sourceID, QString toFolder);
    // The document's id after a move; nothing when it did not move.
    QCoro::Task<std::optional<QString>> moveSourceReturningID(CancelToken token, QString fromFolder, QString sourceID,
                                                              QString toFolder);
    void openOriginalInDefaultApp(const KnowledgeSourceRow& row);
    QCoro::Task<> openUnifiedSearchHit(CancelToken token, KnowledgeUnifiedSearchHitRow hit);
    QCoro::Task<> refreshLiveDocumentIfChanged(CancelToken token);
    QCoro::Task<> applyStagedDocuments(CancelToken token, QList<DocumentChangeRow> rows);
    bool liveFileRefreshInFlight() const { return m_liveFileRefreshInFlight; }

    // Library window operations
    // Dropped URLs fill the Add Documents sheet and open it: an http or https link in web mode
    // (into a new folder), else the file URLs as paths aimed at `folderSlug`, the selected
    // folder or "unfiled". Other schemes are refused; false, with a status text, when nothing
    // usable remains. A pending gap hint stays.
    bool acceptDroppedURLs(const QList<QUrl>& urls, const std::optional<QString>& folderSlug = std::nullopt);
    // The outline's selection; a newer selection overtakes an older one still loading.
    void requestOutlineSelection(const QSet<KnowledgeOutlineItem>& items);
    // The folder overview from the connections explorer: the folder settled, then its overview.
    void requestFolderOverview(const QString& slug);

    // Explorer operations
    // Leaves the entity layer of the graph (back to concepts, no focus) and reloads it; nothing
    // without a graph folder.
    QCoro::Task<> leaveEntityGraph(CancelToken token);
    // Runs the library search for a topic (trimmed; nothing when blank), scoped to the selected
    // folder unless the user chose a scope.
    void searchKnowledgeForTopic(const QString& topic);

signals:
    void libraryChanged();
    void statusMessageChanged();
    void runningJobsChanged();
    void selectionChanged();
    void catalogChanged();
    void searchChanged();
    void searchSetupChanged();
    void connectionsChanged();
    void gapsChanged();
    void readerChanged();
    void sourceEditingChanged();
    void graphChanged();
    void addSheetChanged();
    void folderManagementChanged();
    void maintenanceChanged();

private:

    template<typename T>
    void assignPublished(T& field, const T& value, void (KnowledgeLibraryViewModel::*changed)())
    {
        if constexpr (std::equality_comparable<T>) {
            if (field == value)
                return;
        }
        field = value;
        emit(this->*changed)();
    }

    void assignStatusLine(const std::function<void(KnowledgeStatusLine&)>& change);
    void writeKnowledgeStatusProperty(KnowledgeStatusProperty property, const QString& text);
    void applyFolderStatusToRow(const QString& slug, bool running, const QJsonObject& payload);

    KnowledgeStatusLine m_statusLine;
    std::function<QDateTime()> m_clock;
    Timeouts m_timeouts;

    KnowledgeTopicIndex m_topicIndex;

    KnowledgeOriginalLoader* m_originalLoader = nullptr;
    quint64 m_catalogLoadGeneration = 0;

    BackendEndpointRef m_backend;
    bool m_isWorkspaceForeground = false;
    bool m_liveFileRefreshInFlight = false;
    // The folder or document the outline last saw shown.
    std::optional<KnowledgeOutlineItem> m_shownOutlineItem;
    std::optional<QString> m_pendingCorpusLabel;
    std::optional<QString> m_pendingOpenSourceID;
    std::optional<qint64> m_pendingOpenPage;

    OwnedTask m_outlineSelectionTask;

    // The topics, which the tasks below write.
    std::unique_ptr<KnowledgeLibraryGraph> m_graph;
    std::unique_ptr<KnowledgeLibraryJobs> m_jobs;
    std::unique_ptr<KnowledgeLibraryMaintenance> m_maintenance;
    std::unique_ptr<KnowledgeLibraryConnections> m_connections;
    std::unique_ptr<KnowledgeLibraryGaps> m_gaps;
    std::unique_ptr<KnowledgeLibrarySearchSetup> m_searchSetup;
    std::unique_ptr<KnowledgeLibrarySearch> m_search;
    std::unique_ptr<KnowledgeLibraryReader> m_reader;
    std::unique_ptr<KnowledgeLibraryAdding> m_adding;

    // Tasks last, so they are cancelled before the state they write goes away.
    std::list<std::unique_ptr<OwnedTask>> m_operations;
};

#undef KAVO_KNOWLEDGE_PUBLISHED

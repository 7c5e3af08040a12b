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
#include "knowledge/KnowledgeGraphNeighborRow.h"
#include "knowledge/KnowledgeGraphStats.h"
#include "knowledge/KnowledgeGraphSuggestionRow.h"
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

// The knowledge library's one model: the folders with their jobs, the selection and catalog,
// the reader, search, connections, gaps, the graph, the Add Documents sheet and the status
// line. Views read its state and call its operations; only it talks to the backend.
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
    static constexpr std::chrono::milliseconds kPollPauseWhileStreaming{5000};
    static constexpr std::chrono::milliseconds kPollPauseWithoutStream{2000};
    static constexpr qint64 kReaderAutoLoadCharCap = 400000;

    explicit KnowledgeLibraryViewModel(QObject* parent = nullptr);
    ~KnowledgeLibraryViewModel() override;

    // -- library list, topic index and running jobs -------------------------------------------
    KAVO_KNOWLEDGE_PUBLISHED(QList<KnowledgeCorpusRow>, corpora, setCorpora, libraryChanged);
    KAVO_KNOWLEDGE_PUBLISHED(CorporaLoadState, corporaLoadState, setCorporaLoadState, libraryChanged);
    KAVO_KNOWLEDGE_PUBLISHED(QList<KnowledgeTopicCorpus>, alsoInCorpora, setAlsoInCorpora, libraryChanged);
    KAVO_KNOWLEDGE_PUBLISHED(KnowledgeSlugTexts, runningStatus, setRunningStatusMap, runningJobsChanged);
    KAVO_KNOWLEDGE_PUBLISHED(KnowledgeSlugFractions, runningFraction, setRunningFractionMap, runningJobsChanged);
    KAVO_KNOWLEDGE_PUBLISHED(KnowledgeSlugTexts, knowledgeJobKinds, setKnowledgeJobKinds, runningJobsChanged);
    KAVO_KNOWLEDGE_PUBLISHED(KnowledgeSlugTexts, runningCurrentFile, setRunningCurrentFile, runningJobsChanged);
    KAVO_KNOWLEDGE_PUBLISHED(KnowledgeSlugSet, pausingCorpusSlugs, setPausingCorpusSlugs, runningJobsChanged);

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

    // -- search and ask -----------------------------------------------------------------------
    KAVO_KNOWLEDGE_PUBLISHED(QString, searchQuery, setSearchQuery, searchChanged);
    KAVO_KNOWLEDGE_PUBLISHED(KnowledgeSearchScope, searchScope, setSearchScope, searchChanged,
                             KnowledgeSearchScope::library);
    KAVO_KNOWLEDGE_PUBLISHED(QList<KnowledgeUnifiedSearchHitRow>, searchHits, setSearchHits, searchChanged);
    KAVO_KNOWLEDGE_PUBLISHED(bool, isSearching, setIsSearching, searchChanged, false);
    KAVO_KNOWLEDGE_PUBLISHED(QString, searchErrorMessage, setSearchErrorMessage, searchChanged);
    KAVO_KNOWLEDGE_PUBLISHED(bool, unifiedSearchPanelPinned, setUnifiedSearchPanelPinned, searchChanged, false);

    // -- search setup and document freshness ----------------------------------------------------
    KAVO_KNOWLEDGE_PUBLISHED(bool, searchIndexMayBeRebuilding, setSearchIndexMayBeRebuilding, searchSetupChanged, false);
    KAVO_KNOWLEDGE_PUBLISHED(bool, isStalenessSweeping, setIsStalenessSweeping, searchSetupChanged, false);
    KAVO_KNOWLEDGE_PUBLISHED(QString, embeddingReindexLabel, setEmbeddingReindexLabel, searchSetupChanged);
    KAVO_KNOWLEDGE_PUBLISHED(QString, embeddingLoadError, setEmbeddingLoadError, searchSetupChanged);
    KAVO_KNOWLEDGE_PUBLISHED(QString, embeddingLoadErrorDisplay, setEmbeddingLoadErrorDisplay, searchSetupChanged);
    KAVO_KNOWLEDGE_PUBLISHED(KnowledgeSlugSet, searchRecoveryExhaustedSlugs, setSearchRecoveryExhaustedSlugs,
                             searchSetupChanged);

    // -- connections and related content ------------------------------------------------------
    KAVO_KNOWLEDGE_PUBLISHED(QList<KnowledgeSharedTopic>, connectionsTopics, setConnectionsTopics, connectionsChanged);
    KAVO_KNOWLEDGE_PUBLISHED(QList<KnowledgeConnectionBullet>, connectionBullets, setConnectionBullets, connectionsChanged);
    KAVO_KNOWLEDGE_PUBLISHED(QList<KnowledgeIntraCorpusTheme>, connectionsThemes, setConnectionsThemes, connectionsChanged);
    KAVO_KNOWLEDGE_PUBLISHED(QList<KnowledgeSemanticTheme>, connectionsSemanticThemes, setConnectionsSemanticThemes,
                             connectionsChanged);
    KAVO_KNOWLEDGE_PUBLISHED(QList<KnowledgeEntity>, connectionsEntities, setConnectionsEntities, connectionsChanged);
    KAVO_KNOWLEDGE_PUBLISHED(QList<KnowledgeClaim>, connectionsClaims, setConnectionsClaims, connectionsChanged);
    KAVO_KNOWLEDGE_PUBLISHED(QList<KnowledgeContradiction>, connectionsContradictions, setConnectionsContradictions,
                             connectionsChanged);
    KAVO_KNOWLEDGE_PUBLISHED(QString, connectionsEntitiesState, setConnectionsEntitiesState, connectionsChanged,
                             QStringLiteral("disabled"));
    KAVO_KNOWLEDGE_PUBLISHED(QString, connectionsContradictionsState, setConnectionsContradictionsState,
                             connectionsChanged, QStringLiteral("disabled"));
    KAVO_KNOWLEDGE_PUBLISHED(QList<KnowledgeConnectionEdge>, connectionsEdges, setConnectionsEdges, connectionsChanged);
    KAVO_KNOWLEDGE_PUBLISHED(QList<KnowledgeSearchHitRow>, connectionsRelatedHits, setConnectionsRelatedHits,
                             connectionsChanged);
    KAVO_KNOWLEDGE_PUBLISHED(QList<KnowledgeSearchHitRow>, inspectorRelatedHits, setInspectorRelatedHits,
                             connectionsChanged);
    KAVO_KNOWLEDGE_PUBLISHED(bool, isLoadingInspectorRelated, setIsLoadingInspectorRelated, connectionsChanged, false);
    KAVO_KNOWLEDGE_PUBLISHED(bool, inspectorRelatedLoaded, setInspectorRelatedLoaded, connectionsChanged, false);
    KAVO_KNOWLEDGE_PUBLISHED(bool, inspectorRelatedLoadFailed, setInspectorRelatedLoadFailed, connectionsChanged, false);
    KAVO_KNOWLEDGE_PUBLISHED(QString, connectionsSearchQuery, setConnectionsSearchQuery, connectionsChanged);
    KAVO_KNOWLEDGE_PUBLISHED(std::optional<QString>, connectionsActiveTheme, setConnectionsActiveTheme,
                             connectionsChanged);
    KAVO_KNOWLEDGE_PUBLISHED(bool, connectionsScopeAll, setConnectionsScopeAll, connectionsChanged, true);
    KAVO_KNOWLEDGE_PUBLISHED(std::optional<KnowledgeThemeDetail>, connectionsThemeDetail, setConnectionsThemeDetail,
                             connectionsChanged);
    KAVO_KNOWLEDGE_PUBLISHED(bool, isLoadingConnections, setIsLoadingConnections, connectionsChanged, false);
    KAVO_KNOWLEDGE_PUBLISHED(bool, isLoadingRelatedConnections, setIsLoadingRelatedConnections, connectionsChanged, false);
    KAVO_KNOWLEDGE_PUBLISHED(bool, connectionsRelatedSearched, setConnectionsRelatedSearched, connectionsChanged, false);
    KAVO_KNOWLEDGE_PUBLISHED(QList<KnowledgeMissingConnectionsCorpus>, connectionsMissingIndex,
                             setConnectionsMissingIndex, connectionsChanged);
    KAVO_KNOWLEDGE_PUBLISHED(std::optional<QString>, connectionsSelectedSourceKey, setConnectionsSelectedSourceKey,
                             connectionsChanged);
    KAVO_KNOWLEDGE_PUBLISHED(QString, connectionsSourceDetailTitle, setConnectionsSourceDetailTitle, connectionsChanged);
    KAVO_KNOWLEDGE_PUBLISHED(QString, connectionsSourceDetailText, setConnectionsSourceDetailText, connectionsChanged);
    KAVO_KNOWLEDGE_PUBLISHED(QStringList, connectionsSourceHighlightTerms, setConnectionsSourceHighlightTerms,
                             connectionsChanged);
    KAVO_KNOWLEDGE_PUBLISHED(QString, connectionsSourceConnectionExcerpt, setConnectionsSourceConnectionExcerpt,
                             connectionsChanged);
    KAVO_KNOWLEDGE_PUBLISHED(QString, connectionsSourceConnectionRationale, setConnectionsSourceConnectionRationale,
                             connectionsChanged);
    KAVO_KNOWLEDGE_PUBLISHED(QString, connectionsSourcePassageLocator, setConnectionsSourcePassageLocator,
                             connectionsChanged);
    KAVO_KNOWLEDGE_PUBLISHED(std::optional<qint64>, connectionsSourceCharOffset, setConnectionsSourceCharOffset,
                             connectionsChanged);
    KAVO_KNOWLEDGE_PUBLISHED(QString, connectionsSourceMembership, setConnectionsSourceMembership, connectionsChanged);
    KAVO_KNOWLEDGE_PUBLISHED(bool, connectionsSummaryExpanded, setConnectionsSummaryExpanded, connectionsChanged, false);
    KAVO_KNOWLEDGE_PUBLISHED(bool, isLoadingConnectionsSource, setIsLoadingConnectionsSource, connectionsChanged, false);
    KAVO_KNOWLEDGE_PUBLISHED(std::optional<QString>, connectionsSelectedEdgeId, setConnectionsSelectedEdgeId,
                             connectionsChanged);
    KAVO_KNOWLEDGE_PUBLISHED(std::optional<QString>, connectionsSelectedBulletId, setConnectionsSelectedBulletId,
                             connectionsChanged);
    KAVO_KNOWLEDGE_PUBLISHED(bool, pendingConnectionsExplorerPresentation, setPendingConnectionsExplorerPresentation,
                             connectionsChanged, false);

    // -- knowledge gaps -----------------------------------------------------------------------
    KAVO_KNOWLEDGE_PUBLISHED(QList<KnowledgeGapRow>, knowledgeGaps, setKnowledgeGaps, gapsChanged);
    KAVO_KNOWLEDGE_PUBLISHED(QList<KnowledgeTopicConfidenceRow>, topicConfidenceRows, setTopicConfidenceRows, gapsChanged);

    // -- reader -------------------------------------------------------------------------------
    KAVO_KNOWLEDGE_PUBLISHED(KnowledgeReaderTab, readerTab, setReaderTab, readerChanged, KnowledgeReaderTab::reading);
    KAVO_KNOWLEDGE_PUBLISHED(bool, showingProposedOriginal, setShowingProposedOriginal, readerChanged, false);
    KAVO_KNOWLEDGE_PUBLISHED(bool, hasProposedDocument, setHasProposedDocument, readerChanged, false);
    KAVO_KNOWLEDGE_PUBLISHED(qint64, readerCurrentPage, setReaderCurrentPage, readerChanged, 1);
    KAVO_KNOWLEDGE_PUBLISHED(qint64, readerPageCount, setReaderPageCount, readerChanged, 0);
    KAVO_KNOWLEDGE_PUBLISHED(bool, readerPageIndexOK, setReaderPageIndexOK, readerChanged, false);
    KAVO_KNOWLEDGE_PUBLISHED(quint64, originalLoadGeneration, setOriginalLoadGeneration, readerChanged, 0);
public:
    const QString& readerText() const { return m_readerText; }
    // Each change counts a new version of the text, which find compares instead of hashing it.
    void setReaderText(const QString& value);
    // The reader text's characters (grapheme clusters), counted no further than just past the
    // auto-load cap, once per version of the text.
    qsizetype readerShownCharactersUpToCap() const;

private:
    QString m_readerText;
    quint64 m_readerTextVersion = 1;
    mutable quint64 m_readerShownCharactersVersion = 0;
    mutable qsizetype m_readerShownCharacters = 0;

public:
    KAVO_KNOWLEDGE_PUBLISHED(QString, readerTitle, setReaderTitle, readerChanged);
    KAVO_KNOWLEDGE_PUBLISHED(std::optional<qint64>, readerNextOffset, setReaderNextOffset, readerChanged);
    KAVO_KNOWLEDGE_PUBLISHED(bool, isCorpusSynthesisReader, setIsCorpusSynthesisReader, readerChanged, false);
    KAVO_KNOWLEDGE_PUBLISHED(bool, readerBodyIsSynthesis, setReaderBodyIsSynthesis, readerChanged, false);
    KAVO_KNOWLEDGE_PUBLISHED(bool, isReaderLoading, setIsReaderLoading, readerChanged, false);
    KAVO_KNOWLEDGE_PUBLISHED(bool, isReaderPaging, setIsReaderPaging, readerChanged, false);
    KAVO_KNOWLEDGE_PUBLISHED(std::optional<double>, readerPagingProgress, setReaderPagingProgress, readerChanged);
    KAVO_KNOWLEDGE_PUBLISHED(std::optional<qint64>, readerDocumentTotalChars, setReaderDocumentTotalChars, readerChanged);
    KAVO_KNOWLEDGE_PUBLISHED(QString, readerFindQuery, setReaderFindQuery, readerChanged);
    KAVO_KNOWLEDGE_PUBLISHED(bool, readerFindVisible, setReaderFindVisible, readerChanged, false);
    KAVO_KNOWLEDGE_PUBLISHED(QList<KnowledgeReaderFindMatch>, readerFindMatches, setReaderFindMatches, readerChanged);
    KAVO_KNOWLEDGE_PUBLISHED(std::optional<qsizetype>, readerFindActiveIndex, setReaderFindActiveIndex, readerChanged);
    KAVO_KNOWLEDGE_PUBLISHED(qint64, readerScrollRestoreNonce, setReaderScrollRestoreNonce, readerChanged, 0);
    KAVO_KNOWLEDGE_PUBLISHED(std::optional<KnowledgeCharacterRange>, readerPendingScrollRange,
                             setReaderPendingScrollRange, readerChanged);

    // -- source editing and repair ------------------------------------------------------------
    KAVO_KNOWLEDGE_PUBLISHED(bool, sourceEditing, setSourceEditing, sourceEditingChanged, false);
    KAVO_KNOWLEDGE_PUBLISHED(std::optional<KnowledgeReaderTab>, sourceEditBlockedTab, setSourceEditBlockedTab,
                             sourceEditingChanged);
    KAVO_KNOWLEDGE_PUBLISHED(QString, repairText, setRepairText, sourceEditingChanged);
    KAVO_KNOWLEDGE_PUBLISHED(QString, repairOriginalText, setRepairOriginalText, sourceEditingChanged);
    KAVO_KNOWLEDGE_PUBLISHED(QString, repairFilename, setRepairFilename, sourceEditingChanged);
    KAVO_KNOWLEDGE_PUBLISHED(std::optional<QString>, repairSourceID, setRepairSourceID, sourceEditingChanged);
    KAVO_KNOWLEDGE_PUBLISHED(bool, repairIsLoading, setRepairIsLoading, sourceEditingChanged, false);
    KAVO_KNOWLEDGE_PUBLISHED(bool, repairIsSaving, setRepairIsSaving, sourceEditingChanged, false);
    KAVO_KNOWLEDGE_PUBLISHED(bool, repairAlreadyEdited, setRepairAlreadyEdited, sourceEditingChanged, false);
    KAVO_KNOWLEDGE_PUBLISHED(QString, repairError, setRepairError, sourceEditingChanged);
    KAVO_KNOWLEDGE_PUBLISHED(bool, mainModelCleanupInProgress, setMainModelCleanupInProgress, sourceEditingChanged, false);

    // -- graph --------------------------------------------------------------------------------
    KAVO_KNOWLEDGE_PUBLISHED(QString, graphSubgraphBase64, setGraphSubgraphBase64, graphChanged);
    KAVO_KNOWLEDGE_PUBLISHED(QString, graphLayer, setGraphLayer, graphChanged, QStringLiteral("concept"));
    KAVO_KNOWLEDGE_PUBLISHED(QString, graphFocusNodeId, setGraphFocusNodeId, graphChanged);
    KAVO_KNOWLEDGE_PUBLISHED(QList<KnowledgeGraphSuggestionRow>, graphSuggestionRows, setGraphSuggestionRows, graphChanged);
    KAVO_KNOWLEDGE_PUBLISHED(QList<KnowledgeGraphNeighborRow>, graphNeighborRows, setGraphNeighborRows, graphChanged);
    KAVO_KNOWLEDGE_PUBLISHED(std::optional<KnowledgeGraphStats>, graphStats, setGraphStats, graphChanged);
    KAVO_KNOWLEDGE_PUBLISHED(qint64, graphPendingTotal, setGraphPendingTotal, graphChanged, 0);
    KAVO_KNOWLEDGE_PUBLISHED(bool, showAllGraphPending, setShowAllGraphPending, graphChanged, false);
    KAVO_KNOWLEDGE_PUBLISHED(QString, graphStatusMessage, setGraphStatusMessage, graphChanged);
    KAVO_KNOWLEDGE_PUBLISHED(QString, graphGitNexusHint, setGraphGitNexusHint, graphChanged);
    KAVO_KNOWLEDGE_PUBLISHED(QString, graphSelectedRelPath, setGraphSelectedRelPath, graphChanged);
    KAVO_KNOWLEDGE_PUBLISHED(QString, graphPassageTitle, setGraphPassageTitle, graphChanged);
    KAVO_KNOWLEDGE_PUBLISHED(QString, graphPassageText, setGraphPassageText, graphChanged);
    KAVO_KNOWLEDGE_PUBLISHED(QString, graphPassageNodeId, setGraphPassageNodeId, graphChanged);
    KAVO_KNOWLEDGE_PUBLISHED(bool, isGraphPassageLoading, setIsGraphPassageLoading, graphChanged, false);
    KAVO_KNOWLEDGE_PUBLISHED(QString, graphPassageError, setGraphPassageError, graphChanged);
    KAVO_KNOWLEDGE_PUBLISHED(bool, isGraphReindexing, setIsGraphReindexing, graphChanged, false);
    KAVO_KNOWLEDGE_PUBLISHED(bool, isGraphBulkBusy, setIsGraphBulkBusy, graphChanged, false);
    KAVO_KNOWLEDGE_PUBLISHED(QString, graphSubgraphNote, setGraphSubgraphNote, graphChanged);
    KAVO_KNOWLEDGE_PUBLISHED(bool, pendingGraphExplorerPresentation, setPendingGraphExplorerPresentation, graphChanged,
                             false);

    // -- adding documents ---------------------------------------------------------------------
    KAVO_KNOWLEDGE_PUBLISHED(bool, showAddSheet, setShowAddSheet, addSheetChanged, false);
    KAVO_KNOWLEDGE_PUBLISHED(std::optional<KnowledgeOutsideWorkspaceOffer>, outsideWorkspaceOffer,
                             setOutsideWorkspaceOffer, addSheetChanged);
    KAVO_KNOWLEDGE_PUBLISHED(bool, outsideWorkspaceConfirmBusy, setOutsideWorkspaceConfirmBusy, addSheetChanged, false);
    KAVO_KNOWLEDGE_PUBLISHED(QString, addSourcePath, setAddSourcePath, addSheetChanged);
    KAVO_KNOWLEDGE_PUBLISHED(QStringList, addSourcePaths, setAddSourcePaths, addSheetChanged);
    KAVO_KNOWLEDGE_PUBLISHED(QString, addSourceURL, setAddSourceURL, addSheetChanged);
    KAVO_KNOWLEDGE_PUBLISHED(QString, addLabel, setAddLabel, addSheetChanged);
    KAVO_KNOWLEDGE_PUBLISHED(QString, addTargetKey, setAddTargetKey, addSheetChanged, QStringLiteral("unfiled"));
    KAVO_KNOWLEDGE_PUBLISHED(QString, addGapHintQuery, setAddGapHintQuery, addSheetChanged);
    KAVO_KNOWLEDGE_PUBLISHED(QString, addGapHintCorpus, setAddGapHintCorpus, addSheetChanged);
    KAVO_KNOWLEDGE_PUBLISHED(QString, addGapResolveId, setAddGapResolveId, addSheetChanged);
    KAVO_KNOWLEDGE_PUBLISHED(QString, addIngestProfile, setAddIngestProfile, addSheetChanged, QStringLiteral("auto"));
    KAVO_KNOWLEDGE_PUBLISHED(bool, highlightFirstAddProgress, setHighlightFirstAddProgress, addSheetChanged, false);
    KAVO_KNOWLEDGE_PUBLISHED(bool, addUseURL, setAddUseURL, addSheetChanged, false);
    KAVO_KNOWLEDGE_PUBLISHED(bool, isSubmittingDigest, setIsSubmittingDigest, addSheetChanged, false);

    // -- folder management and maintenance ------------------------------------------------------
    KAVO_KNOWLEDGE_PUBLISHED(std::optional<QString>, corpusSlugPendingRemoval, setCorpusSlugPendingRemoval,
                             folderManagementChanged);
    KAVO_KNOWLEDGE_PUBLISHED(bool, showNewFolderAlert, setShowNewFolderAlert, folderManagementChanged, false);
    KAVO_KNOWLEDGE_PUBLISHED(QString, newFolderName, setNewFolderName, folderManagementChanged);
    KAVO_KNOWLEDGE_PUBLISHED(std::optional<QString>, folderSlugPendingRename, setFolderSlugPendingRename,
                             folderManagementChanged);
    KAVO_KNOWLEDGE_PUBLISHED(QString, renameFolderDraft, setRenameFolderDraft, folderManagementChanged);
    KAVO_KNOWLEDGE_PUBLISHED(QString, summaryUpgradeBackendRev, setSummaryUpgradeBackendRev, maintenanceChanged);

public:
    // -- workspace link and pending open requests ---------------------------------------------
    BackendEndpoint* backend() const;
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
    const KnowledgeSlugSet& extraPollSlugs() const { return m_extraPollSlugs; }
    quint64 pollGeneration() const { return m_pollGeneration; }
    bool isPolling() const { return m_pollTask.isRunning(); }
    quint64 digestSSEGeneration() const { return m_digestSSEGeneration; }
    bool digestSSEConnected() const { return m_digestSSEConnected; }
    const KnowledgeSlugSet& digestSSETrackedSlugs() const { return m_digestSSETrackedSlugs; }
    const KnowledgeSlugSet& notifiedCompleteSlugs() const { return m_notifiedCompleteSlugs; }
    quint64 readerLoadRequestID() const { return m_readerLoadRequestID; }

    // -- lifecycle ----------------------------------------------------------------------------
    // Runs `operation` on a task the model owns (cancelled when the model goes).
    void startOperation(std::function<QCoro::Task<>(CancelToken)> operation);

    QCoro::Task<> bootstrap(CancelToken token);
    QCoro::Task<> openPendingSource(CancelToken token);
    QCoro::Task<> loadExpandedFolderCatalogs(CancelToken token);
    void startStalenessSweep();
    void stopStalenessSweep();
    void stopDigestStream();

    // -- the Add Documents sheet ----------------------------------------------------------------
    // Opens it afresh (an open one closes first) filing into `targetSlug`, else the selected
    // folder, else "unfiled"; ingest profile "auto", web-address mode off.
    void presentAddSheet(const std::optional<QString>& targetSlug);
    // The same sheet in web-address mode, filing into a new folder.
    void presentAddFromWebSheet();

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
    void startStatusPolling(const QStringList& extraSlugs = {});
    bool showsEmptyLibraryWelcome() const;

    // Whether a folder has a job running or being paused, or its row says "running".
    bool isFolderDigestRunning(const QString& slug) const;
    void setRunningStatus(const QString& slug, const std::optional<QString>& status, std::optional<double> fraction,
                          const std::optional<QString>& currentFile, const std::optional<QString>& jobKind);
    void clearRunningStatus(const QString& slug);
    QStringList slugsToPoll(bool excludingStreamTracked) const;
    void startDigestStream();
    QCoro::Task<> runDigestStream(CancelToken token, quint64 generation);
    QCoro::Task<> handleDigestEvent(CancelToken token, QJsonObject event);
    void notifyDigestComplete(const QString& slug, bool ready);
    // Where finished digests are announced (slug, label, ready, workspace in front); the window
    // layer sets it to its desktop notice.
    static std::function<void(const QString&, const QString&, bool, bool)>& digestCompleteNotifier();
    // Pacing of the digest stream's reconnections; tests shorten it.
    struct StreamTiming
    {
        std::chrono::milliseconds firstRetry{500};
        std::chrono::milliseconds longestRetry{8000};
        std::chrono::milliseconds addressWait{1000};
        std::chrono::milliseconds stableConnection{1000};
    };
    void setStreamTiming(const StreamTiming& timing) { m_streamTiming = timing; }

    // -- search setup and document freshness ------------------------------------------------------
    QCoro::Task<> fetchEmbeddingReindexStatus(CancelToken token);
    QCoro::Task<> refreshEmbeddingReindexStatus(CancelToken token);
    bool shouldAutoRequestSearchSetup(const QString& slug);
    QCoro::Task<bool> requestEmbeddingReindex(CancelToken token, QString slug, bool userInitiated);
    QCoro::Task<std::optional<QByteArray>> postEmbeddingReindex(CancelToken token, QString slug, bool userInitiated);
    void noteSearchSetupFailure(const QString& slug);
    bool searchSetupNeedsAttention() const;
    QCoro::Task<> retrySearchSetup(CancelToken token);
    bool isSelectedFolderSearchSetupExhausted() const;
    bool selectedSlugIsMember(const KnowledgeSlugSet& slugs) const;
    QCoro::Task<> startSelectedFolderSearchSetup(CancelToken token);
    QCoro::Task<> reconcileSelectedFolder(CancelToken token);
    bool searchIndexMayBeRebuildingNow() const;
    QCoro::Task<> checkSelectedFolderFreshness(CancelToken token);
    QCoro::Task<> checkStaleness(CancelToken token, QString slug, bool userInitiated);
    QCoro::Task<> runStalenessSweep(CancelToken token);
    QCoro::Task<std::optional<qint64>> fetchStaleCount(CancelToken token, QString slug);
    const QString& embeddingReindexCurrentCorpus() const { return m_embeddingReindexCurrentCorpus; }
    int searchRecoveryAttempts(const QString& slug) const { return m_searchRecoveryAttempts.value(slug, 0); }
    const std::optional<QDateTime>& searchRecoveryRateLimitUntil() const { return m_searchRecoveryRateLimitUntil; }

    // -- folder selection, folder status and catalog ---------------------------------------------
    void dismissSearchPanel();
    QCoro::Task<> selectFolder(CancelToken token, QString slug);
    void clearReader();
    void resetReaderFind();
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
    void restoreReaderPage(const QString& slug, const QString& sourceID, std::optional<qint64> requestedPage);
    QString jobKind(const QString& slug) const;
    std::optional<double> runningFractionForFolder(const QString& slug) const;
    KnowledgeStoreConsistency selectedFolderStoreConsistency() const;

    // Per-folder sort modes and remembered reader pages in the user defaults.
    static KnowledgeCatalogSourceSortMode storedCatalogSortMode(const QString& slug);
    static void saveCatalogSortMode(KnowledgeCatalogSourceSortMode mode, const QString& slug);
    void saveReaderPage(const QString& slug, const QString& sourceID) const;
    static QString readerPageKey(const QString& slug, const QString& sourceID);

    // -- folder overview and document summary ---------------------------------------------------
    // Fills the reader's synthesis tab: the folder overview (when `overview` is set or no
    // document is given), else one page of the document's summary from `offset`.
    QCoro::Task<> refreshReaderForCurrentTab(CancelToken token);
    QCoro::Task<> openSynthesis(CancelToken token, QString slug, std::optional<QString> sourceID, bool overview,
                                qint64 offset);

    // -- search and ask ---------------------------------------------------------------------------
    bool searchScopeChosenExplicitly() const { return m_searchScopeChosenExplicitly; }
    // The scope picker's choice; the scope then stays until the query is emptied or it stops
    // being usable.
    void chooseSearchScope(KnowledgeSearchScope scope);
    // Edits the query and schedules its search (one request per 350 ms pause of typing).
    void editSearchQuery(const QString& query);
    void scheduleSearch();
    void normalizeSearchScope();
    QCoro::Task<> runSearch(CancelToken token, bool pinPanel);
    QList<KnowledgeCorpusRow> searchScopeRows() const;
    // {"folder", "source" (JSON null without a document)} for the knowledge chat; nothing
    // without a selected folder.
    std::optional<QJsonObject> knowledgeChatContext() const;
    // The trimmed thread id of the folder's (or the library's) conversation; nothing on failure.
    QCoro::Task<std::optional<QString>> openFolderConversation(CancelToken token, std::optional<QString> slug);
    static constexpr std::chrono::milliseconds kSearchDebounce{350};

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

    // -- knowledge gaps -----------------------------------------------------------------------------
    QCoro::Task<> loadKnowledgeGaps(CancelToken token);
    QCoro::Task<bool> resolveGap(CancelToken token, QString id);
    QCoro::Task<> dismissGap(CancelToken token, KnowledgeGapRow gap);
    void searchGapQuery(const QString& query);
    void addDocumentsForGap(const KnowledgeGapRow& gap);
    bool hasAddGapHint() const;
    QCoro::Task<> openAddSheetForGap(CancelToken token, KnowledgeGapRow gap);
    // "75% familiar"; confidences outside 0…1 are clamped.
    static QString familiarityLabel(const KnowledgeTopicConfidenceRow& row);

    // -- connections and related content ----------------------------------------------------------
    QCoro::Task<> loadConnections(CancelToken token, std::optional<QString> theme = std::nullopt, bool related = false);
    void submitConnectionsSearch();
    void clearConnectionsSearch();
    void selectIntraCorpusTheme(const KnowledgeIntraCorpusTheme& theme);
    void selectSemanticTheme(const QString& theme);
    void selectConnectionSource(const KnowledgeConnectionSource& source);
    void resetConnectionsSelection();
    void resetConnectionsResults();
    void openEntityInGraph(const KnowledgeEntity& entity);
    bool connectionsEntitiesAvailable() const;
    bool connectionsContradictionsAvailable() const;
    std::optional<QString> entityCorpusSlug(const KnowledgeEntity& entity) const;
    QString folderLabel(const std::optional<QString>& slug) const;
    QString claimSideSourceLabel(const std::optional<KnowledgeContradictionClaimSide>& side,
                                 const std::optional<QString>& fallbackSlug) const;
    void selectConnectionsTheme(const std::optional<QString>& theme);
    void clearConnectionsThemeLists();
    void clearConnectionsSourceDetail();
    void updateConnectionsHighlightTerms(const KnowledgeConnectionSource& source);
    void reloadConnections(const std::optional<QString>& theme = std::nullopt);
    void refreshConnections();
    std::optional<QString> graphCorpusSlug() const;
    QCoro::Task<> loadConnectionsSourceSummary(CancelToken token, KnowledgeConnectionSource source);
    void startConnectionsSourceSummary(const KnowledgeConnectionSource& source);
    bool connectionsSidebarEverLoaded() const { return m_connectionsSidebarEverLoaded; }
    // Empties the line when it shows a connections failure and no pin holds it.
    void clearConnectionsMessage();

    // -- graph --------------------------------------------------------------------------------------
    QCoro::Task<> loadGraph(CancelToken token, std::optional<QString> resultMessage = std::nullopt);
    QCoro::Task<> focusGraphNode(CancelToken token, QString nodeID);
    QCoro::Task<> resetGraphFocus(CancelToken token);
    QCoro::Task<> rejectGraphEdge(CancelToken token, QString edgeID);
    QCoro::Task<> confirmGraphEdge(CancelToken token, QString edgeID);
    QCoro::Task<> dismissAllGraphSuggestions(CancelToken token);
    QCoro::Task<> promoteGraphSuggestions(CancelToken token);
    QCoro::Task<> refreshGraphSuggestions(CancelToken token, QString progress, QString failure);
    qint64 graphPendingCount() const;
    void copyGraphGitNexusHint() const;
    void resetGraphState(bool clearAll);
    QString defaultGraphFocusNodeId(const QString& slug) const;
    QString focusNodeIdForFolder(const QString& slug) const;
    bool graphStatusShowsFailure() const;
    QString graphOperationStatusText(const QString& fallback) const;
    std::optional<QString> graphNodeRelPath(const QString& nodeID) const;
    QCoro::Task<> loadGraphFocus(CancelToken token, quint64 requestID);
    QCoro::Task<bool> loadSubgraph(CancelToken token, QString slug, QString focus, quint64 requestID);
    QCoro::Task<> loadGraphStats(CancelToken token, QString slug, quint64 requestID);
    QCoro::Task<> loadGraphSuggestions(CancelToken token, QString slug, QString focus, quint64 requestID);
    QCoro::Task<> loadGraphNeighbors(CancelToken token, QString slug, QString nodeID, quint64 requestID);
    QCoro::Task<> loadGitNexusHint(CancelToken token, QString nodeID, quint64 requestID);
    QCoro::Task<> loadGraphPassage(CancelToken token, QString nodeID);
    void selectSourceForGraphNode(const QString& nodeID);
    quint64 graphLoadRequestID() const { return m_graphLoadRequestID; }

    // The folder slug a graph node id names ("knowledge:<slug>:…", trimmed and lower-cased).
    static std::optional<QString> knowledgeNodeFolderSlug(const QString& nodeID);

    // Library data operations
    // -- reader tabs, source editing and find --------------------------------------------------
    static constexpr qint64 kReaderChunkLimit = 20000;
    static constexpr qint64 kReaderTotalSlack = 256;
    static constexpr std::chrono::milliseconds kReaderRequestTimeout{180000};
    static QString readerTabTitle(KnowledgeReaderTab tab);
    QCoro::Task<> selectDocument(CancelToken token, QString slug, QString sourceID, qint64 offset, bool studiedNotes,
                                 qint64 page, bool restoreSavedPage);
    QCoro::Task<> loadMoreReaderText(CancelToken token);
    QCoro::Task<> loadOriginalForSelection(CancelToken token);
    void selectReaderTab(KnowledgeReaderTab tab);
    void syncReaderTabWithOriginal(bool hasOriginal);
    QCoro::Task<> beginSourceEditing(CancelToken token);
    QCoro::Task<> saveSourceEdits(CancelToken token);
    void discardSourceEdits();
    void discardEditsAndSwitchTab();
    void endSourceEditing();
    void restoreBlockedTab();
    void editReaderFindQuery(const QString& query);
    void stepReaderFind(bool forward);
    std::optional<KnowledgeSourceRow> selectedSourceRow() const;
    bool selectedFolderIsEmpty() const;
    bool readerStudiedNotes() const { return m_readerStudiedNotes; }
    double readerScrollFraction() const { return m_readerScrollFraction; }
    void setReaderScrollFraction(double fraction) { m_readerScrollFraction = fraction; }
    // One chunk of the reader's document text; see the reader's paging rules.
    struct ReaderChunk
    {
        std::optional<qint64> nextOffset;
        bool failed = false;
    };
    QCoro::Task<ReaderChunk> loadReaderChunk(CancelToken token, quint64 requestID, QString slug, QString sourceID,
                                             qint64 offset, std::optional<qint64> page, bool studiedNotes, bool append);
    QCoro::Task<> loadCurrentReaderPage(CancelToken token);
    QCoro::Task<bool> loadSourceTextForEdit(CancelToken token, QString slug, QString sourceID);
    QCoro::Task<std::optional<QByteArray>> saveSourceEdit(CancelToken token, QString slug, QString sourceID, QString text);
    void recomputeReaderFindMatches(const QString& normalizedQuery);
    // A readable staged copy of the selected document inside ~/.kavo; nothing otherwise.
    std::optional<QUrl> stagedDocumentURL() const;
    const QList<DocumentChangeRow>& pendingStagedDocuments() const { return m_pendingStagedDocuments; }
    void setPendingStagedDocuments(const QList<DocumentChangeRow>& rows) { m_pendingStagedDocuments = rows; }
    // The original of `row` fetched by the loader; a PDF's pages widen the reader's page range.
    QCoro::Task<> loadOriginalFromBackend(CancelToken token, KnowledgeSourceRow row);
    // The styled reading text for the current tab, built once per distinct input and cached.
    KnowledgeReadingBuildResult readerBuildResult(const KnowledgeReaderTypography& typography, double pointSize);
    // The same without find highlights, kept up to date as the text grows: a longer text builds
    // only its changed end. The reader shows it and marks the matches in sight itself.
    const KnowledgeReadingBuildResult& readerStyledBuild(const KnowledgeReaderTypography& typography,
                                                         double pointSize);
    // Names the last styled build: an equal stamp is an equal styled text.
    KnowledgeStyledTextStamp readerStyledStamp() const { return m_readerBuildStamp; }
    // The blocks of a neutral build at the body text size (the outline reads them).
    QList<KnowledgeReadingBlock> readerBlocks();
    // The blocks the document outline offers: those of the reading and text tabs, none elsewhere.
    QList<KnowledgeReadingBlock> outlineBlocks();
    // The visible text of the current tab's presentation (source or reading), which find searches.
    QString readerFindPlainText();
    // Finds the query in the visible text of the current tab's presentation; keeps a valid active
    // match, else the first; clears the pending scroll and the build cache.
    void updateReaderFindMatches(const QString& normalizedQuery);
    // The same without announcing it; whether the matches, the active one or the pending
    // scroll changed.
    bool applyReaderFindMatches(const QString& normalizedQuery);
    // The active match as a range of the styled text of the current tab; nothing without one.
    std::optional<KnowledgeCharacterRange> activeReaderFindRange();
    // The selected folder's phase; nothing without a selected, listed folder.
    std::optional<KnowledgeFolderPhase> selectedFolderStatusKind() const;
    // How many builds readerBuildResult has made; cache hits make none.
    int readerBuildCount() const { return m_readerBuildCount; }

private:
    // What a styled build depends on besides the text.
    struct ReaderBuildInputs
    {
        bool source = false;
        KnowledgeReaderTypography typography;
        double pointSize = 0;
        QColor primary;
        QColor secondary;

        bool operator==(const ReaderBuildInputs&) const = default;
    };
    const KnowledgeReadingBuildResult& readerBuildFor(const ReaderBuildInputs& inputs);
    // The blocks and visible text of the current tab: the last styled build when it is of this
    // tab (they do not depend on the typography), else a neutral one at the body text size.
    const KnowledgeReadingBuildResult& readerNeutralBuild();
    int m_readerBuildCount = 0;
    std::unique_ptr<KnowledgeReadingText::GrowingBuild> m_readerBuild;
    ReaderBuildInputs m_readerBuildInputs;
    KnowledgeStyledTextStamp m_readerBuildStamp;
    quint64 m_readerBuildIdentities = 0;
    // The visible text folded for find, with the stamp and tab it was folded for.
    std::optional<QString> m_readerFoldedText;
    KnowledgeStyledTextStamp m_readerFoldedStamp;
    bool m_readerFoldedSource = false;

public:

    // -- workspace: search field, outline helpers, panes -----------------------------------------
    // The search field's scope picker: marks the choice explicit, drops the pending search and
    // searches again at once when there is a query.
    void setSearchScopeFromPicker(KnowledgeSearchScope scope);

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
    QCoro::Task<> createFolderFromAlert(CancelToken token);
    QCoro::Task<> renameFolder(CancelToken token);

    // -- related documents, opening hits and sources, reader pages ------------------------------
    QCoro::Task<> openSearchHit(CancelToken token, KnowledgeSearchHitRow hit);
    QCoro::Task<> openConnectionSource(CancelToken token, KnowledgeConnectionSource source);
    QCoro::Task<> loadRelatedDocuments(CancelToken token);
    bool selectedSourceHasOriginal() const;
    std::optional<QString> selectedSourceOriginalSkipMessage() const;
    void goToReaderPage(qint64 page);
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

    // -- adding documents ------------------------------------------------------------------------
    // Picks files and folders for the sheet; tests and the window may replace the picker.
    using AddSheetPicker = std::function<QList<QUrl>()>;
    void setAddSheetPicker(AddSheetPicker picker) { m_addSheetPicker = std::move(picker); }
    void chooseFilesForAddSheet();
    void addDroppedURLs(const QList<QUrl>& urls, const std::optional<QString>& targetSlug);
    void clearAddGapHint();
    std::optional<QString> ingestProfileHint() const;
    bool canSubmitAddSheet() const;
    QCoro::Task<> submitAddSheet(CancelToken token);
    QCoro::Task<> confirmOutsideWorkspaceOffer(CancelToken token);
    KnowledgeFolderPhase folderPhase(const KnowledgeCorpusRow& row) const;
    std::optional<QString> progressLabel(const QString& slug) const;
    std::optional<QString> currentFileLabel(const QString& slug) const;
    bool isSelectedFolderPausing() const;
    QCoro::Task<> pauseFolder(CancelToken token);
    bool selectedFolderIsResumable() const;
    QCoro::Task<> resumeFolder(CancelToken token);
    void applyPickedPaths(const QList<QUrl>& urls, bool keepLabel);
    void retainScopedURLs(const QList<QUrl>& urls);
    void releaseScopedURLs();
    const QList<QUrl>& addSourceScopedURLs() const { return m_addSourceScopedURLs; }
    QString effectiveIngestProfile() const;
    QStringList pathsForAdd() const;
    QCoro::Task<> executeAddRoute(CancelToken token, KnowledgeAddPlanner::Route route);
    // True when the backend accepted the digest.
    QCoro::Task<bool> submitDigest(CancelToken token, QString path, QString label);
    // Whether a confirming add should be tried again (an add is still running there).
    QCoro::Task<bool> runAdminOperation(CancelToken token, QString slug, QStringList paths, QString label,
                                        bool confirming, bool* accepted = nullptr);
    QCoro::Task<> addDroppedFilesToFolder(CancelToken token, QString slug, QStringList paths);
    void resetAddSheetAfterStart(const QString& slug, bool highlight);
    void finishAddSubmission();
    static bool knowledgePathIsGitRepo(const QString& path);
    void setConfirmRetryPause(std::chrono::milliseconds pause) { m_confirmRetryPause = pause; }

    // -- library maintenance and export --------------------------------------------------------
    bool selectedFolderDigestIsPartial() const;
    bool isBackendSummaryRevOutdated() const;
    std::optional<QUrl> liveDocumentFileURL() const;
    std::optional<QUrl> exportableFileURL() const;
    bool hasLiveDocumentFile() const;
    bool hasExportableFile() const;
    // Copies `source` to `destination` through a temporary file; refuses the source itself.
    static bool saveExportedCopy(const QString& source, const QString& destination);
    QCoro::Task<> saveCopyOfSelectedDocument(CancelToken token, KnowledgeExportLocationPicker picker = {});
    QCoro::Task<std::optional<QByteArray>> runSourceCleanup(CancelToken token, QString slug, QString sourceID);
    QCoro::Task<> runAutomaticCleanup(CancelToken token);
    QCoro::Task<> upgradeSummaries(CancelToken token);
    QCoro::Task<> rebuildConnections(CancelToken token);
    QCoro::Task<> setStoreOriginals(CancelToken token);
    QCoro::Task<> exportLibraryArchive(CancelToken token, KnowledgeExportLocationPicker picker = {});
    void showCompiledNotesInFinder(const QString& slug);

    // -- folder removal ----------------------------------------------------------------------
    QCoro::Task<> moveFolderDocumentsToUnfiled(CancelToken token, QString slug);
    QCoro::Task<> removeFolder(CancelToken token, QString slug);
    QCoro::Task<> selectAndSettleFolder(CancelToken token, QString slug);

    // The page count of the original's PDF; the original views set it once a PDF is open.
    void setOriginalPdfPageCount(std::optional<qint64> pages) { m_originalPdfPageCount = pages; }

    // Library window operations
    // Dropped URLs fill the Add Documents sheet and open it: an http or https link in web mode
    // (into a new folder), else the file URLs as paths aimed at `folderSlug`, the selected
    // folder or "unfiled". Other schemes are refused; false, with a status text, when nothing
    // usable remains. A pending gap hint stays.
    bool acceptDroppedURLs(const QList<QUrl>& urls, const std::optional<QString>& folderSlug = std::nullopt);
    // Edit mode with text that differs from what was loaded or last saved.
    bool hasUnsavedSourceEdits() const;
    // Opens another document or folder, first asking "Save changes?" while edits are unsaved:
    // the change waits in `guardedChangePending` until resolveGuardedChange answers.
    void startGuardedChange(std::function<QCoro::Task<>(CancelToken)> change);
    enum class UnsavedEditChoice { save, discard, cancel };
    void resolveGuardedChange(UnsavedEditChoice choice);
    bool guardedChangePending() const { return bool(m_guardedChange); }
    // The tab question's answers. Save keeps the tab that was asked for when pressed, so the
    // dialog clearing `sourceEditBlockedTab` as it closes cannot lose it.
    void resolveBlockedTab(UnsavedEditChoice choice);
    // The outline's selection; a newer selection overtakes an older one still loading.
    void requestOutlineSelection(const QSet<KnowledgeOutlineItem>& items);
    // A hit of the inspector's related list or of a search list, behind the unsaved-edit question.
    void requestSearchHit(const KnowledgeSearchHitRow& hit);
    void requestConnectionSource(const KnowledgeConnectionSource& source);
    // The folder overview from the connections explorer: the folder settled, then its overview.
    void requestFolderOverview(const QString& slug);
    // Find in the reader: opening keeps the state, closing empties it.
    void openReaderFind();
    void closeReaderFind() { resetReaderFind(); }
    // Edit mode for the shown document, on the text tab or the reading tab of a document with
    // an original.
    bool canBeginSourceEditing() const;
    void requestSourceEditing();
    void requestSaveSourceEdits();
    // Folder questions answered: the pending fields are set again before the operation reads them.
    void requestCreateFolder();
    void requestRenameFolder(const QString& slug, const QString& label);
    void requestRemoveFolder(const QString& slug, bool keepDocuments);

    // Explorer operations
    // Leaves the entity layer of the graph (back to concepts, no focus) and reloads it; nothing
    // without a graph folder.
    QCoro::Task<> leaveEntityGraph(CancelToken token);
    // Runs the library search for a topic (trimmed; nothing when blank), scoped to the selected
    // folder unless the user chose a scope.
    void searchKnowledgeForTopic(const QString& topic);
    // A scope change in the explorer starts over: a failing load then resets every list.
    void markConnectionsSidebarNotLoaded() { m_connectionsSidebarEverLoaded = false; }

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
    QDateTime now() const;
    QCoro::Task<> runStatusPolling(CancelToken token, quint64 generation);
    void applyFolderStatusToRow(const QString& slug, bool running, const QJsonObject& payload);
    // Fills the running maps; true when a summary upgrade reported new progress.
    bool applyRunningJob(const QString& slug, const QString& jobKindText, const QJsonObject& payload);
    QCoro::Task<bool> readDigestStreamOnce(CancelToken token, quint64 generation, QString* failure, bool* stayedOpen);
    void endDigestStream(quint64 generation);
    bool searchRateLimitActive() const;
    void reportSearchSetupMessage(const QString& message, bool userInitiated);
    void applyStaleCount(const QString& slug, qint64 count);
    bool graphRequestCurrent(quint64 requestID) const;
    // One link-review POST: progress, request, result text, then a graph reload with it.
    struct GraphOperation
    {
        QString path;
        QJsonObject body;
        QString progress;
        QString fallback;
        std::function<QString(const QJsonObject&)> summarise;
        bool busyBulk = false;
        bool busyReindex = false;
    };
    QCoro::Task<> runGraphOperation(CancelToken token, GraphOperation operation);

    KnowledgeStatusLine m_statusLine;
    std::function<QDateTime()> m_clock;
    Timeouts m_timeouts;
    StreamTiming m_streamTiming;

    KnowledgeTopicIndex m_topicIndex;
    KnowledgeSlugSet m_extraPollSlugs;
    quint64 m_pollGeneration = 0;
    quint64 m_digestSSEGeneration = 0;
    bool m_digestSSEConnected = false;
    KnowledgeSlugSet m_digestSSETrackedSlugs;
    KnowledgeSlugSet m_notifiedCompleteSlugs;
    // The status line each folder's add put up, which gives way when that add ends.
    QHash<QString, QString> m_addingStatusBySlug;

    bool m_searchScopeChosenExplicitly = false;
    quint64 m_searchRequestID = 0;

    QString m_embeddingReindexCurrentCorpus;
    QHash<QString, QDateTime> m_searchRecoveryLastRequest;
    QHash<QString, int> m_searchRecoveryAttempts;
    std::optional<QDateTime> m_searchRecoveryRateLimitUntil;

    quint64 m_inspectorRelatedRequestID = 0;
    qint64 m_connectionsSourceLoadGeneration = 0;
    quint64 m_connectionsRequestID = 0;
    bool m_connectionsSidebarEverLoaded = false;

    KnowledgeOriginalLoader* m_originalLoader = nullptr;
    QList<DocumentChangeRow> m_pendingStagedDocuments;
    quint64 m_readerLoadRequestID = 0;
    quint64 m_catalogLoadGeneration = 0;
    bool m_readerStudiedNotes = false;
    double m_readerScrollFraction = 0;
    QString m_readerFindQueryNormalized;
    qint64 m_readerFindSourceFingerprint = 0;
    QString m_readerBuildCacheKey;
    std::optional<KnowledgeReadingBuildResult> m_readerBuildCache;

    std::optional<QString> m_lastGraphCorpusSlug;
    quint64 m_graphLoadRequestID = 0;

    QList<QUrl> m_addSourceScopedURLs;
    KnowledgeSlugTexts m_summaryUpgradePollTokens;

    BackendEndpointRef m_backend;
    bool m_isWorkspaceForeground = false;
    bool m_liveFileRefreshInFlight = false;
    // The folder or document the outline last saw shown.
    std::optional<KnowledgeOutlineItem> m_shownOutlineItem;
    std::optional<QString> m_pendingCorpusLabel;
    std::optional<QString> m_pendingOpenSourceID;
    std::optional<qint64> m_pendingOpenPage;

    std::optional<qint64> m_originalPdfPageCount;
    AddSheetPicker m_addSheetPicker;
    std::chrono::milliseconds m_confirmRetryPause{1000};
    OwnedTask m_readerPageTask;
    std::function<QCoro::Task<>(CancelToken)> m_guardedChange;
    OwnedTask m_outlineSelectionTask;

    // Tasks last, so they are cancelled before the state they write goes away.
    std::list<std::unique_ptr<OwnedTask>> m_operations;
    OwnedTask m_searchTask;
    OwnedTask m_stalenessTask;
    OwnedTask m_digestSSETask;
    OwnedTask m_pollTask;
};

#undef KAVO_KNOWLEDGE_PUBLISHED

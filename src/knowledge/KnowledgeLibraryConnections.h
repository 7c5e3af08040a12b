#pragma once

#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/KnowledgeTopicPublished.h"

// The knowledge library's connections and related content: shared topics, themes, entities,
// claims and contradictions, the selected source's summary and provenance, and the inspector's
// related documents. Its published fields announce their changes through the library's
// connectionsChanged; it reads the selection and sends its requests through the library.
class KnowledgeLibraryConnections
{
public:
    explicit KnowledgeLibraryConnections(KnowledgeLibraryViewModel& library);
    ~KnowledgeLibraryConnections();

    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QList<KnowledgeSharedTopic>, connectionsTopics, setConnectionsTopics,
                                   connectionsChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QList<KnowledgeConnectionBullet>, connectionBullets, setConnectionBullets,
                                   connectionsChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QList<KnowledgeIntraCorpusTheme>, connectionsThemes, setConnectionsThemes,
                                   connectionsChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QList<KnowledgeSemanticTheme>, connectionsSemanticThemes,
                                   setConnectionsSemanticThemes,
                             connectionsChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QList<KnowledgeEntity>, connectionsEntities, setConnectionsEntities,
                                   connectionsChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QList<KnowledgeClaim>, connectionsClaims, setConnectionsClaims, connectionsChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QList<KnowledgeContradiction>, connectionsContradictions,
                                   setConnectionsContradictions,
                             connectionsChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QString, connectionsEntitiesState, setConnectionsEntitiesState, connectionsChanged,
                             QStringLiteral("disabled"));
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QString, connectionsContradictionsState, setConnectionsContradictionsState,
                             connectionsChanged, QStringLiteral("disabled"));
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QList<KnowledgeConnectionEdge>, connectionsEdges, setConnectionsEdges,
                                   connectionsChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QList<KnowledgeSearchHitRow>, connectionsRelatedHits, setConnectionsRelatedHits,
                             connectionsChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QList<KnowledgeSearchHitRow>, inspectorRelatedHits, setInspectorRelatedHits,
                             connectionsChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(bool, isLoadingInspectorRelated, setIsLoadingInspectorRelated, connectionsChanged,
                                   false);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(bool, inspectorRelatedLoaded, setInspectorRelatedLoaded, connectionsChanged, false);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(bool, inspectorRelatedLoadFailed, setInspectorRelatedLoadFailed, connectionsChanged,
                                   false);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QString, connectionsSearchQuery, setConnectionsSearchQuery, connectionsChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(std::optional<QString>, connectionsActiveTheme, setConnectionsActiveTheme,
                             connectionsChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(bool, connectionsScopeAll, setConnectionsScopeAll, connectionsChanged, true);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(std::optional<KnowledgeThemeDetail>, connectionsThemeDetail,
                                   setConnectionsThemeDetail,
                             connectionsChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(bool, isLoadingConnections, setIsLoadingConnections, connectionsChanged, false);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(bool, isLoadingRelatedConnections, setIsLoadingRelatedConnections,
                                   connectionsChanged, false);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(bool, connectionsRelatedSearched, setConnectionsRelatedSearched, connectionsChanged,
                                   false);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QList<KnowledgeMissingConnectionsCorpus>, connectionsMissingIndex,
                             setConnectionsMissingIndex, connectionsChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(std::optional<QString>, connectionsSelectedSourceKey,
                                   setConnectionsSelectedSourceKey,
                             connectionsChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QString, connectionsSourceDetailTitle, setConnectionsSourceDetailTitle,
                                   connectionsChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QString, connectionsSourceDetailText, setConnectionsSourceDetailText,
                                   connectionsChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QStringList, connectionsSourceHighlightTerms, setConnectionsSourceHighlightTerms,
                             connectionsChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QString, connectionsSourceConnectionExcerpt, setConnectionsSourceConnectionExcerpt,
                             connectionsChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QString, connectionsSourceConnectionRationale,
                                   setConnectionsSourceConnectionRationale,
                             connectionsChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QString, connectionsSourcePassageLocator, setConnectionsSourcePassageLocator,
                             connectionsChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(std::optional<qint64>, connectionsSourceCharOffset, setConnectionsSourceCharOffset,
                             connectionsChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QString, connectionsSourceMembership, setConnectionsSourceMembership,
                                   connectionsChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(bool, connectionsSummaryExpanded, setConnectionsSummaryExpanded, connectionsChanged,
                                   false);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(bool, isLoadingConnectionsSource, setIsLoadingConnectionsSource, connectionsChanged,
                                   false);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(std::optional<QString>, connectionsSelectedEdgeId, setConnectionsSelectedEdgeId,
                             connectionsChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(std::optional<QString>, connectionsSelectedBulletId, setConnectionsSelectedBulletId,
                             connectionsChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(bool, pendingConnectionsExplorerPresentation,
                                   setPendingConnectionsExplorerPresentation,
                             connectionsChanged, false);

public:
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
    QString claimSideSourceLabel(const std::optional<KnowledgeContradictionClaimSide>& side,
                                 const std::optional<QString>& fallbackSlug) const;
    void selectConnectionsTheme(const std::optional<QString>& theme);
    void clearConnectionsThemeLists();
    void clearConnectionsSourceDetail();
    void updateConnectionsHighlightTerms(const KnowledgeConnectionSource& source);
    void reloadConnections(const std::optional<QString>& theme = std::nullopt);
    void refreshConnections();
    QCoro::Task<> loadConnectionsSourceSummary(CancelToken token, KnowledgeConnectionSource source);
    void startConnectionsSourceSummary(const KnowledgeConnectionSource& source);
    // A source opened from the explorer, behind the unsaved-edit question.
    void requestConnectionSource(const KnowledgeConnectionSource& source);
    bool connectionsSidebarEverLoaded() const { return m_connectionsSidebarEverLoaded; }
    // Empties the line when it shows a connections failure and no pin holds it.
    void clearConnectionsMessage();
    QCoro::Task<> loadRelatedDocuments(CancelToken token);
    // A scope change in the explorer starts over: a failing load then resets every list.
    void markConnectionsSidebarNotLoaded() { m_connectionsSidebarEverLoaded = false; }

    quint64 m_inspectorRelatedRequestID = 0;
    qint64 m_connectionsSourceLoadGeneration = 0;
    quint64 m_connectionsRequestID = 0;
    bool m_connectionsSidebarEverLoaded = false;

    KnowledgeLibraryViewModel& m_library;
};

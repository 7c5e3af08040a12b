#pragma once

#include "knowledge/KnowledgeGraphNeighborRow.h"
#include "knowledge/KnowledgeGraphStats.h"
#include "knowledge/KnowledgeGraphSuggestionRow.h"
#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/KnowledgeTopicPublished.h"
#include "platform/OwnedTask.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The knowledge library's graph: the subgraph around a focus node, its statistics, pending
// links, neighbours, passage and code hint, and the link reviews. Its published fields announce
// their changes through the library's graphChanged; it reads the selection and sends its
// requests through the library.
class KnowledgeLibraryGraph
{
public:
    explicit KnowledgeLibraryGraph(KnowledgeLibraryViewModel& library);

    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QString, graphSubgraphBase64, setGraphSubgraphBase64, graphChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QString, graphLayer, setGraphLayer, graphChanged, QStringLiteral("concept"));
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QString, graphFocusNodeId, setGraphFocusNodeId, graphChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QList<KnowledgeGraphSuggestionRow>, graphSuggestionRows, setGraphSuggestionRows,
                                   graphChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QList<KnowledgeGraphNeighborRow>, graphNeighborRows, setGraphNeighborRows,
                                   graphChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(std::optional<KnowledgeGraphStats>, graphStats, setGraphStats, graphChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(qint64, graphPendingTotal, setGraphPendingTotal, graphChanged, 0);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(bool, showAllGraphPending, setShowAllGraphPending, graphChanged, false);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QString, graphStatusMessage, setGraphStatusMessage, graphChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QString, graphGitNexusHint, setGraphGitNexusHint, graphChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QString, graphSelectedRelPath, setGraphSelectedRelPath, graphChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QString, graphPassageTitle, setGraphPassageTitle, graphChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QString, graphPassageText, setGraphPassageText, graphChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QString, graphPassageNodeId, setGraphPassageNodeId, graphChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(bool, isGraphPassageLoading, setIsGraphPassageLoading, graphChanged, false);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QString, graphPassageError, setGraphPassageError, graphChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(bool, isGraphReindexing, setIsGraphReindexing, graphChanged, false);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(bool, isGraphBulkBusy, setIsGraphBulkBusy, graphChanged, false);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QString, graphSubgraphNote, setGraphSubgraphNote, graphChanged);

public:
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
    // Leaves the entity layer of the graph (back to concepts, no focus) and reloads it; nothing
    // without a graph folder.
    QCoro::Task<> leaveEntityGraph(CancelToken token);

private:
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

    KnowledgeLibraryViewModel& m_library;
    std::optional<QString> m_lastGraphCorpusSlug;
    quint64 m_graphLoadRequestID = 0;
};


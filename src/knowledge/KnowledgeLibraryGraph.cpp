#include "knowledge/KnowledgeLibraryGraph.h"

#include "app/BackendURL.h"
#include "knowledge/KnowledgeGraphReplies.h"
#include "knowledge/KnowledgeJsonValues.h"
#include "knowledge/KnowledgeLibraryReader.h"
#include "knowledge/KnowledgeSearchRequestPlanner.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>

namespace {

// A graph read: the encoded query items after the path.
QString graphPathWithQuery(const QString& path, const QueryItems& items)
{
    return encodeQueryItems(path, items);
}

std::optional<QJsonObject> graphReplyObject(const KnowledgeFetchResult& fetched)
{
    if (!fetched.body)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(*fetched.body);
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

bool graphStatusStartsWithCapital(const QString& text)
{
    return !text.isEmpty() && text.at(0).isUpper();
}

bool graphStatusIsProgress(const QString& text)
{
    return text.endsWith(QStringLiteral("…")) || text.endsWith(QStringLiteral("..."));
}

QString graphLinkCountText(const char* prefix, qint64 count, const char* middle)
{
    return QString::fromUtf8(prefix) + QString::number(count) + QString::fromUtf8(middle)
        + (count == 1 ? QStringLiteral("link") : QStringLiteral("links")) + QLatin1Char('.');
}

} // namespace

KnowledgeLibraryGraph::KnowledgeLibraryGraph(KnowledgeLibraryViewModel& library)
    : m_library(library)
{
}

bool KnowledgeLibraryGraph::graphRequestCurrent(quint64 requestID) const
{
    return m_graphLoadRequestID == requestID;
}

void KnowledgeLibraryGraph::resetGraphState(bool clearAll)
{
    ++m_graphLoadRequestID;
    if (!clearAll)
        return;
    m_lastGraphCorpusSlug.reset();
    setGraphSubgraphBase64(QString());
    setGraphLayer(QStringLiteral("concept"));
    setGraphFocusNodeId(QString());
    setGraphSubgraphNote(QString());
    setGraphSuggestionRows({});
    setGraphNeighborRows({});
    setGraphStats(std::nullopt);
    setGraphPendingTotal(0);
    setGraphStatusMessage(QString());
    setGraphGitNexusHint(QString());
    setGraphSelectedRelPath(QString());
    setGraphPassageTitle(QString());
    setGraphPassageText(QString());
    setGraphPassageNodeId(QString());
    setGraphPassageError(QString());
    setIsGraphPassageLoading(false);
    setIsGraphReindexing(false);
    setIsGraphBulkBusy(false);
    setShowAllGraphPending(false);
}

QString KnowledgeLibraryGraph::defaultGraphFocusNodeId(const QString& slug) const
{
    if (m_graphLayer == u"entity")
        return m_graphFocusNodeId.trimmed();
    if (m_graphLayer == u"similarity")
        return QStringLiteral("knowledge:") + slug + QStringLiteral(":chunk:1");
    return QStringLiteral("knowledge:") + slug + QStringLiteral(":topic:hub");
}

QString KnowledgeLibraryGraph::focusNodeIdForFolder(const QString& slug) const
{
    const QString current = m_graphFocusNodeId.trimmed();
    const QString chunk = QStringLiteral("knowledge:") + slug + QStringLiteral(":chunk:1");
    const QString hub = QStringLiteral("knowledge:") + slug + QStringLiteral(":topic:hub");
    if (current.isEmpty()) {
        const QString fallback = defaultGraphFocusNodeId(slug);
        if (!fallback.isEmpty())
            return fallback;
        return m_graphLayer == u"similarity" ? chunk : hub;
    }
    if (m_graphLayer == u"entity")
        return current;
    if (m_graphLayer == u"similarity")
        return current.contains(u":chunk:") || current.contains(u":page:") ? current : chunk;
    if (current.contains(u":chunk:") || current.contains(u":page:") || current.contains(u":entity:"))
        return hub;
    return current;
}

bool KnowledgeLibraryGraph::graphStatusShowsFailure() const
{
    const QString m = m_graphStatusMessage.trimmed();
    if (m.isEmpty() || m == u"Loading graph…" || graphStatusIsProgress(m)
        || m == u"Refresh suggestions to load visualization." || m.startsWith(u"No linked excerpts for this entity"))
        return false;
    if (m.startsWith(u"Graph rate limited") || m == u"Backend not ready" || m == u"Unexpected response."
        || m == u"Could not load graph." || m.startsWith(u"Request timed out"))
        return true;
    return graphStatusStartsWithCapital(m);
}

QString KnowledgeLibraryGraph::graphOperationStatusText(const QString& fallback) const
{
    const QString m = m_graphStatusMessage.trimmed();
    if (m.startsWith(u"Graph operation rate limited"))
        return m;
    if (m == u"Backend not ready" || m == u"Unexpected response." || m.startsWith(u"Request timed out"))
        return m;
    if (m != u"Graph operation failed." && !graphStatusIsProgress(m) && graphStatusStartsWithCapital(m))
        return m;
    return fallback;
}

qint64 KnowledgeLibraryGraph::graphPendingCount() const
{
    return m_graphStats ? m_graphStats->suggested : m_graphPendingTotal;
}

void KnowledgeLibraryGraph::copyGraphGitNexusHint() const
{
    const QString hint = m_graphGitNexusHint.trimmed();
    if (hint.isEmpty())
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(hint);
}

std::optional<QString> KnowledgeLibraryGraph::graphNodeRelPath(const QString& nodeID) const
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromBase64(m_graphSubgraphBase64.toLatin1()));
    for (const QJsonValue& node : document.object().value(QStringLiteral("nodes")).toArray()) {
        const QJsonObject object = node.toObject();
        if (object.value(QStringLiteral("id")).isString() && object.value(QStringLiteral("id")).toString() == nodeID) {
            const QJsonValue relPath = object.value(QStringLiteral("rel_path"));
            if (relPath.isString())
                return relPath.toString();
            return std::nullopt;
        }
    }
    return std::nullopt;
}

QCoro::Task<> KnowledgeLibraryGraph::loadGraphFocus(CancelToken token, quint64 requestID)
{
    const std::optional<QString> slug = m_library.graphCorpusSlug();
    if (!slug || m_graphLayer == u"entity" || !m_graphFocusNodeId.isEmpty())
        co_return;
    QueryItems items{{QStringLiteral("corpus"), *slug}};
    QString layer = m_graphLayer.trimmed();
    if (layer.isEmpty())
        layer = QStringLiteral("concept");
    items.append({QStringLiteral("layers"), layer});
    const QString source = m_library.selectedSourceID().value_or(QString()).trimmed();
    if (!source.isEmpty())
        items.append({QStringLiteral("source_id"), source});
    const KnowledgeFetchResult fetched =
        co_await token.task(m_library.getKnowledgeJSON(token, graphPathWithQuery(QStringLiteral("knowledge/graph/focus"), items)));
    // A focus asked for by a load that was overtaken must not move a newer one.
    if (!graphRequestCurrent(requestID))
        co_return;
    const std::optional<QJsonObject> reply = graphReplyObject(fetched);
    QString focus;
    if (reply)
        focus = reply->value(QStringLiteral("focus")).toString();
    if (!focus.isEmpty()) {
        setGraphFocusNodeId(focus);
        co_return;
    }
    QString leaf = QStringLiteral(":topic:hub");
    if (m_graphLayer == u"similarity")
        leaf = QStringLiteral(":chunk:1");
    setGraphFocusNodeId(QStringLiteral("knowledge:") + *slug + leaf);
}

QCoro::Task<bool> KnowledgeLibraryGraph::loadSubgraph(CancelToken token, QString slug, QString focus, quint64 requestID)
{
    const QueryItems items{{QStringLiteral("focus"), focus},          {QStringLiteral("corpus"), slug},
                           {QStringLiteral("depth"), QStringLiteral("2")}, {QStringLiteral("max_nodes"), QStringLiteral("120")},
                           {QStringLiteral("layers"), m_graphLayer}};
    const KnowledgeFetchResult fetched =
        co_await token.task(m_library.getKnowledgeJSON(token, graphPathWithQuery(QStringLiteral("knowledge/graph/subgraph"), items)));
    const std::optional<QJsonObject> reply = graphReplyObject(fetched);
    if (reply && knowledgeResponseOK(*reply)) {
        if (!graphRequestCurrent(requestID))
            co_return false;
        setGraphSubgraphNote(knowledgeResponseNote(*fetched.body));
        setGraphSubgraphBase64(QString::fromLatin1(fetched.body->toBase64()));
        co_return true;
    }
    if (graphRequestCurrent(requestID)) {
        setGraphSubgraphBase64(QString());
        setGraphSubgraphNote(QString());
    }
    co_return false;
}

QCoro::Task<> KnowledgeLibraryGraph::loadGraphStats(CancelToken token, QString slug, quint64 requestID)
{
    const QueryItems items{{QStringLiteral("corpus"), slug}};
    const KnowledgeFetchResult fetched =
        co_await token.task(m_library.getKnowledgeJSON(token, graphPathWithQuery(QStringLiteral("knowledge/graph/stats"), items)));
    if (!graphRequestCurrent(requestID))
        co_return;
    const std::optional<QJsonObject> reply = graphReplyObject(fetched);
    if (reply)
        setGraphStats(KnowledgeGraphStats::fromJson(*reply));
    else
        setGraphStats(std::nullopt);
}

QCoro::Task<> KnowledgeLibraryGraph::loadGraphSuggestions(CancelToken token, QString slug, QString focus,
                                                              quint64 requestID)
{
    QueryItems items{{QStringLiteral("corpus"), slug}};
    if (!m_showAllGraphPending && !focus.isEmpty()) {
        items.append({QStringLiteral("focus"), focus});
        items.append({QStringLiteral("limit"), QStringLiteral("24")});
    } else {
        items.append({QStringLiteral("limit"), QStringLiteral("50")});
    }
    const KnowledgeFetchResult fetched =
        co_await token.task(m_library.getKnowledgeJSON(token, graphPathWithQuery(QStringLiteral("knowledge/graph/suggestions"), items)));
    if (!graphRequestCurrent(requestID))
        co_return;
    const std::optional<QJsonObject> reply = graphReplyObject(fetched);
    QJsonValue list;
    if (reply)
        list = reply->value(QStringLiteral("suggestions"));
    const QJsonArray suggestions = list.toArray();
    const bool usable = list.isArray()
        && std::all_of(suggestions.begin(), suggestions.end(), [](const QJsonValue& value) { return value.isObject(); });
    if (!usable) {
        setGraphSuggestionRows({});
        setGraphPendingTotal(0);
        co_return;
    }
    QString rowFocus = focus;
    if (rowFocus.isEmpty())
        rowFocus = m_graphFocusNodeId;
    QList<KnowledgeGraphSuggestionRow> rows;
    for (const QJsonValue& value : suggestions)
        rows.append(knowledgeGraphSuggestionRowFromJSON(value.toObject(), rowFocus));
    setGraphPendingTotal(knowledgeJSONInt(reply->value(QStringLiteral("total_count"))).value_or(rows.size()));
    setGraphSuggestionRows(rows);
}

QCoro::Task<> KnowledgeLibraryGraph::loadGraphNeighbors(CancelToken token, QString slug, QString nodeID,
                                                            quint64 requestID)
{
    const QueryItems items{{QStringLiteral("node_id"), nodeID}, {QStringLiteral("corpus"), slug},
                           {QStringLiteral("limit"), QStringLiteral("12")}, {QStringLiteral("include_suggested"), QStringLiteral("1")}};
    const KnowledgeFetchResult fetched =
        co_await token.task(m_library.getKnowledgeJSON(token, graphPathWithQuery(QStringLiteral("knowledge/graph/neighbors"), items)));
    if (!graphRequestCurrent(requestID))
        co_return;
    const std::optional<QJsonObject> reply = graphReplyObject(fetched);
    QJsonValue list;
    if (reply)
        list = reply->value(QStringLiteral("neighbors"));
    const QJsonArray neighbors = list.toArray();
    if (!list.isArray()
        || !std::all_of(neighbors.begin(), neighbors.end(), [](const QJsonValue& value) { return value.isObject(); })) {
        setGraphNeighborRows({});
        co_return;
    }
    QList<KnowledgeGraphNeighborRow> rows;
    for (const QJsonValue& value : neighbors)
        rows.append(knowledgeGraphNeighborRowFromJSON(value.toObject()));
    setGraphNeighborRows(rows);
}

QCoro::Task<> KnowledgeLibraryGraph::loadGitNexusHint(CancelToken token, QString nodeID, quint64 requestID)
{
    const QueryItems items{{QStringLiteral("node_id"), nodeID}};
    const KnowledgeFetchResult fetched =
        co_await token.task(m_library.getKnowledgeJSON(token, graphPathWithQuery(QStringLiteral("knowledge/graph/gitnexus_hint"), items)));
    if (!graphRequestCurrent(requestID))
        co_return;
    const std::optional<QJsonObject> reply = graphReplyObject(fetched);
    if (!reply) {
        setGraphGitNexusHint(QString());
        setGraphSelectedRelPath(QString());
        co_return;
    }
    QString hint = reply->value(QStringLiteral("hint")).toString();
    if (hint.size() > 2000)
        hint = hint.left(1999) + QStringLiteral("…");
    setGraphGitNexusHint(hint);
    setGraphSelectedRelPath(graphNodeRelPath(nodeID).value_or(QString()));
}

QCoro::Task<> KnowledgeLibraryGraph::loadGraph(CancelToken token, std::optional<QString> resultMessage)
{
    const quint64 requestID = ++m_graphLoadRequestID;
    const std::optional<QString> folder = m_library.graphCorpusSlug();
    if (!folder) {
        setGraphStatusMessage(QStringLiteral("Select a folder first."));
        co_return;
    }
    const QString slug = *folder;
    if (!m_lastGraphCorpusSlug || *m_lastGraphCorpusSlug != slug) {
        setGraphSubgraphBase64(QString());
        const QString focus = m_graphFocusNodeId.trimmed();
        const bool focusHere = !focus.isEmpty() && KnowledgeLibraryViewModel::knowledgeNodeFolderSlug(focus) == std::optional<QString>(slug);
        if (!focusHere) {
            setGraphFocusNodeId(QString());
            setGraphPassageTitle(QString());
            setGraphPassageText(QString());
            setGraphPassageNodeId(QString());
            setGraphPassageError(QString());
            setShowAllGraphPending(false);
            setGraphSuggestionRows({});
            setGraphNeighborRows({});
            setGraphStats(std::nullopt);
        }
        m_lastGraphCorpusSlug = slug;
    }
    co_await token.task(loadGraphFocus(token, requestID));
    if (!graphRequestCurrent(requestID))
        co_return;
    setGraphStatusMessage(QStringLiteral("Loading graph…"));
    const QString focus = focusNodeIdForFolder(slug);
    setGraphSubgraphBase64(QString());
    const bool published = co_await token.task(loadSubgraph(token, slug, focus, requestID));
    if (!graphRequestCurrent(requestID))
        co_return;
    setGraphFocusNodeId(focus);
    bool failureShown = false;
    if (published) {
        if (m_graphSubgraphNote == u"rebuild_graph")
            setGraphStatusMessage(QStringLiteral("No linked excerpts for this entity yet. Refresh suggestions to view them."));
        else
            setGraphStatusMessage(QString());
    } else {
        failureShown = graphStatusShowsFailure();
        if (!failureShown)
            setGraphStatusMessage(QStringLiteral("Refresh suggestions to load visualization."));
    }
    co_await token.task(loadGraphStats(token, slug, requestID));
    if (!graphRequestCurrent(requestID))
        co_return;
    if (m_graphLayer == u"similarity") {
        co_await token.task(loadGraphSuggestions(token, slug, focus, requestID));
        if (graphRequestCurrent(requestID))
            co_await token.task(loadGraphNeighbors(token, slug, focus, requestID));
        if (graphRequestCurrent(requestID))
            co_await token.task(loadGitNexusHint(token, focus, requestID));
    } else if (m_graphLayer == u"concept") {
        setGraphGitNexusHint(QString());
        setGraphSelectedRelPath(QString());
        if (m_showAllGraphPending) {
            co_await token.task(loadGraphSuggestions(token, slug, focus, requestID));
            if (graphRequestCurrent(requestID))
                co_await token.task(loadGraphNeighbors(token, slug, focus, requestID));
        } else {
            setGraphSuggestionRows({});
            co_await token.task(loadGraphNeighbors(token, slug, focus, requestID));
        }
    } else {
        setGraphSuggestionRows({});
        setGraphNeighborRows({});
        setGraphGitNexusHint(QString());
        setGraphSelectedRelPath(QString());
    }
    if (!graphRequestCurrent(requestID) || !resultMessage)
        co_return;
    const QString message = resultMessage->trimmed();
    if (message.isEmpty())
        co_return;
    if (published) {
        setGraphStatusMessage(message);
        co_return;
    }
    static const QStringList successPrefixes{QStringLiteral("Indexed "), QStringLiteral("Promoted "),
                                             QStringLiteral("Dismissed "), QStringLiteral("Link confirmed"),
                                             QStringLiteral("Link dismissed")};
    const bool success = std::any_of(successPrefixes.cbegin(), successPrefixes.cend(),
                                     [&message](const QString& prefix) { return message.startsWith(prefix); });
    if (failureShown || success)
        co_return;
    setGraphStatusMessage(message);
}

QCoro::Task<> KnowledgeLibraryGraph::focusGraphNode(CancelToken token, QString nodeID)
{
    const QString id = nodeID.trimmed();
    if (id.isEmpty())
        co_return;
    setGraphFocusNodeId(id);
    OwnedTask passage;
    passage.start([this, id](CancelToken passageToken) { return loadGraphPassage(passageToken, id); });
    if (m_graphLayer == u"entity" && (id.contains(u":chunk:") || id.contains(u":page:"))) {
        setGraphLayer(QStringLiteral("similarity"));
        setGraphSubgraphNote(QString());
    }
    co_await token.task(loadGraph(token, std::nullopt));
    while (passage.isRunning())
        co_await token.sleep(std::chrono::milliseconds(10));
}

QCoro::Task<> KnowledgeLibraryGraph::resetGraphFocus(CancelToken token)
{
    if (!m_library.graphCorpusSlug())
        co_return;
    if (m_graphLayer == u"entity") {
        setGraphLayer(QStringLiteral("concept"));
        setGraphSubgraphNote(QString());
    }
    setGraphFocusNodeId(QString());
    co_await token.task(loadGraph(token, std::nullopt));
}

QCoro::Task<> KnowledgeLibraryGraph::runGraphOperation(CancelToken token, GraphOperation operation)
{
    if (operation.busyBulk)
        setIsGraphBulkBusy(true);
    if (operation.busyReindex)
        setIsGraphReindexing(true);
    setGraphStatusMessage(operation.progress);
    const std::optional<QByteArray> body = co_await token.task(
        m_library.postKnowledgeJSON(token, operation.path, operation.body, KnowledgeStatusProperty::graphStatusMessage));
    QJsonDocument document;
    if (body)
        document = QJsonDocument::fromJson(*body);
    QString result;
    if (document.isObject() && operation.summarise)
        result = operation.summarise(document.object());
    else
        result = graphOperationStatusText(operation.fallback);
    setGraphStatusMessage(result);
    co_await token.task(loadGraph(token, result));
    if (operation.busyBulk)
        setIsGraphBulkBusy(false);
    if (operation.busyReindex)
        setIsGraphReindexing(false);
}

QCoro::Task<> KnowledgeLibraryGraph::rejectGraphEdge(CancelToken token, QString edgeID)
{
    GraphOperation operation;
    operation.path = QStringLiteral("knowledge/graph/edges/") + pathIDOrInvalid(edgeID) + QStringLiteral("/reject");
    operation.progress = QStringLiteral("Dismissing link…");
    operation.fallback = QStringLiteral("Could not dismiss link.");
    operation.summarise = [fallback = operation.fallback](const QJsonObject& reply) {
        return knowledgeResponseOK(reply) ? QStringLiteral("Link dismissed.") : fallback;
    };
    co_await token.task(runGraphOperation(token, operation));
}

QCoro::Task<> KnowledgeLibraryGraph::confirmGraphEdge(CancelToken token, QString edgeID)
{
    GraphOperation operation;
    operation.path = QStringLiteral("knowledge/graph/edges/") + pathIDOrInvalid(edgeID) + QStringLiteral("/confirm");
    operation.progress = QStringLiteral("Confirming link…");
    operation.fallback = QStringLiteral("Could not confirm link.");
    operation.summarise = [fallback = operation.fallback](const QJsonObject& reply) {
        return knowledgeResponseOK(reply) ? QStringLiteral("Link confirmed.") : fallback;
    };
    co_await token.task(runGraphOperation(token, operation));
}

QCoro::Task<> KnowledgeLibraryGraph::dismissAllGraphSuggestions(CancelToken token)
{
    const std::optional<QString> slug = m_library.graphCorpusSlug();
    if (!slug)
        co_return;
    GraphOperation operation;
    operation.path = QStringLiteral("knowledge/graph/suggestions/dismiss_all");
    operation.body.insert(QStringLiteral("corpus"), *slug);
    operation.busyBulk = true;
    operation.progress = QStringLiteral("Dismissing pending links…");
    operation.fallback = QStringLiteral("Could not dismiss pending links.");
    operation.summarise = [fallback = operation.fallback](const QJsonObject& reply) {
        if (!knowledgeResponseOK(reply))
            return fallback;
        const qint64 count = knowledgeJSONInt(reply.value(QStringLiteral("dismissed_count"))).value_or(0);
        return graphLinkCountText("Dismissed ", count, " pending ");
    };
    co_await token.task(runGraphOperation(token, operation));
}

QCoro::Task<> KnowledgeLibraryGraph::promoteGraphSuggestions(CancelToken token)
{
    const std::optional<QString> slug = m_library.graphCorpusSlug();
    if (!slug)
        co_return;
    GraphOperation operation;
    operation.path = QStringLiteral("knowledge/graph/suggestions/promote");
    operation.body.insert(QStringLiteral("corpus"), *slug);
    operation.body.insert(QStringLiteral("min_confidence"), 0.72);
    operation.busyBulk = true;
    operation.progress = QStringLiteral("Approving pending links…");
    operation.fallback = QStringLiteral("Could not promote links.");
    operation.summarise = [fallback = operation.fallback](const QJsonObject& reply) {
        if (!knowledgeResponseOK(reply))
            return fallback;
        const qint64 count = knowledgeJSONInt(reply.value(QStringLiteral("promoted_count"))).value_or(0);
        return graphLinkCountText("Promoted ", count, " ");
    };
    co_await token.task(runGraphOperation(token, operation));
}

QCoro::Task<> KnowledgeLibraryGraph::refreshGraphSuggestions(CancelToken token, QString progress, QString failure)
{
    const std::optional<QString> slug = m_library.graphCorpusSlug();
    if (!slug) {
        setGraphStatusMessage(QStringLiteral("Select a folder first."));
        co_return;
    }
    GraphOperation operation;
    operation.path = QStringLiteral("knowledge/graph/suggestions/refresh");
    operation.body.insert(QStringLiteral("corpus"), *slug);
    operation.busyBulk = true;
    operation.busyReindex = true;
    operation.progress = progress;
    operation.fallback = failure;
    operation.summarise = [failure](const QJsonObject& reply) { return knowledgeGraphRefreshSummary(reply, failure); };
    co_await token.task(runGraphOperation(token, operation));
}

QCoro::Task<> KnowledgeLibraryGraph::loadGraphPassage(CancelToken token, QString nodeID)
{
    const QString id = nodeID.trimmed();
    if (id.isEmpty()) {
        setGraphPassageTitle(QString());
        setGraphPassageText(QString());
        setGraphPassageNodeId(QString());
        setGraphPassageError(QString());
        setIsGraphPassageLoading(false);
        co_return;
    }
    setGraphPassageNodeId(id);
    setIsGraphPassageLoading(true);
    setGraphPassageError(QString());
    const QueryItems items{{QStringLiteral("node_id"), id}};
    const KnowledgeFetchResult fetched =
        co_await token.task(m_library.getKnowledgeJSON(token, graphPathWithQuery(QStringLiteral("knowledge/graph/passage"), items)));
    if (m_graphPassageNodeId != id) {
        setIsGraphPassageLoading(false);
        co_return;
    }
    const std::optional<QJsonObject> reply = graphReplyObject(fetched);
    if (!reply) {
        setGraphPassageTitle(QString());
        setGraphPassageText(QString());
        setGraphPassageError(QStringLiteral("Could not load excerpt."));
        setIsGraphPassageLoading(false);
        co_return;
    }
    const QJsonValue title = reply->value(QStringLiteral("title"));
    std::optional<QString> titleText;
    if (title.isString())
        titleText = title.toString();
    setGraphPassageTitle(clippedKnowledgeGraphLabel(titleText, 80));
    const QString text = reply->value(QStringLiteral("text")).toString();
    if (!knowledgeResponseOK(*reply) || text.trimmed().isEmpty()) {
        setGraphPassageText(QString());
        setGraphPassageError(QStringLiteral("Excerpt not available for this node."));
        setIsGraphPassageLoading(false);
        co_return;
    }
    setGraphPassageText(text.left(12000));
    setGraphPassageError(QString());
    selectSourceForGraphNode(id);
    setIsGraphPassageLoading(false);
}

void KnowledgeLibraryGraph::selectSourceForGraphNode(const QString& nodeID)
{
    const QString selected = m_library.selectedSlug().value_or(QString()).trimmed().toLower();
    const std::optional<KnowledgePageNodeId> page = parsePageNodeId(nodeID);
    if (page && page->folderSlug == selected) {
        m_library.setSelectedSourceID(page->documentID);
        return;
    }
    const qsizetype marker = nodeID.indexOf(u":source:");
    if (marker < 0)
        return;
    const std::optional<QString> folder = KnowledgeLibraryViewModel::knowledgeNodeFolderSlug(nodeID);
    if (!folder || !m_library.selectedSlug() || selected != *folder)
        return;
    const QString document = page ? page->documentID : nodeID.mid(marker + 8).trimmed();
    if (document.isEmpty())
        return;
    m_library.setSelectedSourceID(document);
    m_library.reader()->setReaderTab(KnowledgeReaderTab::reading);
}

QCoro::Task<> KnowledgeLibraryGraph::leaveEntityGraph(CancelToken token)
{
    if (!m_library.graphCorpusSlug())
        co_return;
    if (m_graphLayer == u"entity") {
        setGraphLayer(QStringLiteral("concept"));
        setGraphSubgraphNote(QString());
    }
    setGraphFocusNodeId(QString());
    const std::optional<QString> noResultMessage;
    co_await token.task(loadGraph(token, noResultMessage));
}

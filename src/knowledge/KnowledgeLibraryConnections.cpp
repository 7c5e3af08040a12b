#include "knowledge/KnowledgeLibraryConnections.h"

#include "knowledge/KnowledgeConnectionsRules.h"
#include "knowledge/KnowledgeLibraryGraph.h"
#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/KnowledgeSourceText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>

#include <algorithm>

namespace {

const QSet<QString>& connectionsStatusTexts()
{
    static const QSet<QString> texts{
        QStringLiteral("Could not load connections."),
        QStringLiteral("Could not parse connections response."),
        QStringLiteral("Could not load related content."),
        QStringLiteral("Could not parse related content response."),
        QStringLiteral("No related content found for this theme."),
        QStringLiteral("Connections rate limited — wait a minute and try again."),
        QStringLiteral("Backend not ready"),
    };
    return texts;
}

QString connectionsTrimmed(const std::optional<QString>& text)
{
    return text.value_or(QString()).trimmed();
}

std::optional<QString> connectionsPresentOrNone(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

KnowledgeLibraryConnections::KnowledgeLibraryConnections(KnowledgeLibraryViewModel& library)
    : m_library(library)
{
}

KnowledgeLibraryConnections::~KnowledgeLibraryConnections() = default;

void KnowledgeLibraryConnections::clearConnectionsMessage()
{
    if (connectionsStatusTexts().contains(m_library.statusMessage()))
        m_library.clearExpiredStatusPin();
}

void KnowledgeLibraryConnections::clearConnectionsThemeLists()
{
    setConnectionsThemes({});
    setConnectionsSemanticThemes({});
    setConnectionsEntities({});
    setConnectionsClaims({});
    setConnectionsContradictions({});
}

void KnowledgeLibraryConnections::clearConnectionsSourceDetail()
{
    setConnectionsSelectedSourceKey(std::nullopt);
    setConnectionsSourceDetailTitle(QString());
    setConnectionsSourceDetailText(QString());
    setConnectionsSourceHighlightTerms({});
    setConnectionsSourceConnectionExcerpt(QString());
    setConnectionsSourceConnectionRationale(QString());
    setConnectionsSourcePassageLocator(QString());
    setConnectionsSourceCharOffset(std::nullopt);
    setConnectionsSourceMembership(QString());
    setConnectionsSummaryExpanded(false);
}

void KnowledgeLibraryConnections::selectConnectionsTheme(const std::optional<QString>& theme)
{
    setConnectionsActiveTheme(theme);
    setConnectionsSearchQuery(QString());
    setConnectionsThemeDetail(std::nullopt);
    setConnectionsRelatedHits({});
    setConnectionsRelatedSearched(false);
    setConnectionsSelectedEdgeId(std::nullopt);
    setConnectionsSelectedBulletId(std::nullopt);
    clearConnectionsThemeLists();
    clearConnectionsSourceDetail();
    clearConnectionsMessage();
}

void KnowledgeLibraryConnections::updateConnectionsHighlightTerms(const KnowledgeConnectionSource& source)
{
    QStringList terms = source.topicLabels.value_or(QStringList());
    const auto append = [&terms](const QString& term) {
        if (!terms.contains(term, Qt::CaseInsensitive))
            terms.append(term);
    };
    if (m_connectionsThemeDetail && m_connectionsThemeDetail->label && !m_connectionsThemeDetail->label->isEmpty())
        append(*m_connectionsThemeDetail->label);
    if (m_connectionsActiveTheme && !m_connectionsActiveTheme->isEmpty())
        append(*m_connectionsActiveTheme);
    setConnectionsSourceHighlightTerms(terms);
}

void KnowledgeLibraryConnections::reloadConnections(const std::optional<QString>& theme)
{
    m_library.startOperation([this, theme](CancelToken token) { return loadConnections(token, theme, false); });
}

void KnowledgeLibraryConnections::refreshConnections()
{
    reloadConnections(std::nullopt);
}

void KnowledgeLibraryConnections::submitConnectionsSearch()
{
    if (!m_connectionsSearchQuery.trimmed().isEmpty())
        resetConnectionsSelection();
    clearConnectionsThemeLists();
    clearConnectionsMessage();
    m_library.startOperation([this](CancelToken token) { return loadConnections(token, std::nullopt, false); });
}

void KnowledgeLibraryConnections::clearConnectionsSearch()
{
    setConnectionsSearchQuery(QString());
    resetConnectionsSelection();
    clearConnectionsThemeLists();
    m_library.startOperation([this](CancelToken token) { return loadConnections(token, std::nullopt, false); });
}

void KnowledgeLibraryConnections::selectIntraCorpusTheme(const KnowledgeIntraCorpusTheme& theme)
{
    QString key = theme.label.trimmed();
    if (key.isEmpty())
        key = theme.canonicalKey.value_or(QString());
    selectConnectionsTheme(key);
    reloadConnections(key);
}

void KnowledgeLibraryConnections::selectSemanticTheme(const QString& theme)
{
    const QString key = theme.trimmed();
    if (key.isEmpty() || key == u"Theme")
        return;
    selectConnectionsTheme(key);
    reloadConnections(key);
}

void KnowledgeLibraryConnections::selectConnectionSource(const KnowledgeConnectionSource& source)
{
    setConnectionsSelectedSourceKey(source.id());
    setConnectionsSelectedEdgeId(std::nullopt);
    setConnectionsSelectedBulletId(std::nullopt);
    updateConnectionsHighlightTerms(source);
    setConnectionsSourceConnectionExcerpt(source.connectionExcerpt.value_or(QString()));
    setConnectionsSourceConnectionRationale(source.connectionRationale.value_or(QString()));
    setConnectionsSourcePassageLocator(source.passageLocator.value_or(QString()));
    setConnectionsSourceCharOffset(source.charOffset);
    setConnectionsSourceMembership(source.membership.value_or(QString()));
    setConnectionsSourceDetailTitle(source.filename.value_or(source.slug.value_or(QStringLiteral("Source"))));
    setConnectionsSummaryExpanded(false);
    startConnectionsSourceSummary(source);
}

void KnowledgeLibraryConnections::resetConnectionsSelection()
{
    setConnectionsActiveTheme(std::nullopt);
    setConnectionsThemeDetail(std::nullopt);
    setConnectionsRelatedHits({});
    setConnectionsRelatedSearched(false);
    setConnectionsSelectedEdgeId(std::nullopt);
    setConnectionsSelectedBulletId(std::nullopt);
    clearConnectionsSourceDetail();
    clearConnectionsMessage();
}

void KnowledgeLibraryConnections::resetConnectionsResults()
{
    clearConnectionsThemeLists();
    setConnectionsEntitiesState(QStringLiteral("disabled"));
    setConnectionsContradictionsState(QStringLiteral("disabled"));
    setConnectionsEdges({});
    setConnectionsRelatedHits({});
    setConnectionsTopics({});
    setConnectionBullets({});
    setConnectionsMissingIndex({});
}

bool KnowledgeLibraryConnections::connectionsEntitiesAvailable() const
{
    return m_connectionsEntitiesState.trimmed().toLower() != u"disabled";
}

bool KnowledgeLibraryConnections::connectionsContradictionsAvailable() const
{
    return m_connectionsContradictionsState.trimmed().toLower() != u"disabled";
}

std::optional<QString> KnowledgeLibraryConnections::entityCorpusSlug(const KnowledgeEntity& entity) const
{
    const QString own = connectionsTrimmed(entity.corpusSlug).toLower();
    if (!own.isEmpty())
        return own;
    return connectionsPresentOrNone(connectionsTrimmed(m_library.selectedSlug()).toLower());
}

QString KnowledgeLibraryConnections::claimSideSourceLabel(const std::optional<KnowledgeContradictionClaimSide>& side,
                                                        const std::optional<QString>& fallbackSlug) const
{
    if (side) {
        const QString name = connectionsTrimmed(side->sourceName);
        if (!name.isEmpty())
            return name;
        if (side->sourceSlug)
            return m_library.folderLabel(side->sourceSlug);
    }
    return m_library.folderLabel(fallbackSlug);
}

void KnowledgeLibraryConnections::openEntityInGraph(const KnowledgeEntity& entity)
{
    const QString folder = (entity.corpusSlug ? *entity.corpusSlug : m_library.selectedSlug().value_or(QString())).trimmed().toLower();
    if (folder.isEmpty()) {
        m_library.graph()->setGraphStatusMessage(QStringLiteral("Select a folder first."));
        return;
    }
    const QString key = entityGraphKey(entity);
    if (key.isEmpty())
        return;
    m_library.graph()->setGraphLayer(QStringLiteral("entity"));
    m_library.graph()->setGraphFocusNodeId(QStringLiteral("knowledge:") + folder + QStringLiteral(":entity:") + key);
    m_library.graph()->setGraphSubgraphNote(QString());
    m_library.graph()->setGraphSubgraphBase64(QString());
    m_library.setPendingGraphExplorerPresentation(true);
}

QCoro::Task<> KnowledgeLibraryConnections::loadConnections(CancelToken token, std::optional<QString> theme, bool related)
{
    const quint64 requestID = ++m_connectionsRequestID;
    const auto current = [this, requestID] { return m_connectionsRequestID == requestID; };
    setIsLoadingConnections(true);
    if (related) {
        setIsLoadingRelatedConnections(true);
    } else {
        clearConnectionsThemeLists();
        setConnectionsThemeDetail(std::nullopt);
        setConnectionsEdges({});
        setConnectionsTopics({});
        setConnectionBullets({});
        setConnectionsMissingIndex({});
    }
    QString topic = m_connectionsActiveTheme.value_or(QString()).trimmed();
    if (theme)
        topic = theme->trimmed();
    const QString query = m_connectionsSearchQuery.trimmed();
    QString folder;
    if (!m_connectionsScopeAll) {
        folder = connectionsTrimmed(m_library.selectedSlug());
        if (folder.isEmpty()) {
            m_library.replaceStatusText(QStringLiteral("Select a folder, or switch scope to All folders."));
            if (!related) {
                resetConnectionsSelection();
                resetConnectionsResults();
            }
            setIsLoadingConnections(false);
            setIsLoadingRelatedConnections(false);
            co_return;
        }
    }
    const QString path = knowledgeConnectionsURL(connectionsPresentOrNone(topic), connectionsPresentOrNone(query),
                                                 connectionsPresentOrNone(folder), related, !topic.isEmpty());
    const KnowledgeFetchResult fetched = co_await token.task(m_library.getKnowledgeJSON(token, path));
    if (!current())
        co_return;

    const auto failSidebar = [this] {
        if (m_connectionsSidebarEverLoaded) {
            setConnectionsEntitiesState(QStringLiteral("disabled"));
            setConnectionsContradictionsState(QStringLiteral("disabled"));
        } else {
            resetConnectionsResults();
            setConnectionsThemeDetail(std::nullopt);
        }
    };
    if (!fetched.body) {
        if (related) {
            setConnectionsRelatedHits({});
            setConnectionsRelatedSearched(false);
            if (m_library.statusMessage().trimmed().isEmpty())
                m_library.showStatusMessage(QStringLiteral("Could not load related content."));
        } else {
            failSidebar();
            if (m_library.statusMessage().trimmed().isEmpty())
                m_library.showStatusMessage(QStringLiteral("Could not load connections."));
        }
        setIsLoadingConnections(false);
        setIsLoadingRelatedConnections(false);
        co_return;
    }
    const std::optional<KnowledgeConnectionsResponse> reply = KnowledgeConnectionsResponse::fromBody(*fetched.body);
    if (!reply) {
        if (related) {
            setConnectionsRelatedHits({});
            setConnectionsRelatedSearched(false);
            m_library.showStatusMessage(QStringLiteral("Could not parse related content response."));
        } else {
            failSidebar();
            m_library.showStatusMessage(QStringLiteral("Could not parse connections response."));
        }
        setIsLoadingConnections(false);
        setIsLoadingRelatedConnections(false);
        co_return;
    }

    if (related) {
        if (reply->themeDetail)
            setConnectionsThemeDetail(reply->themeDetail);
        setConnectionsRelatedSearched(reply->relatedSearched.value_or(false));
        QList<KnowledgeSearchHitRow> rows;
        const QList<KnowledgeSearchHitDTO> hits = reply->relatedHits.value_or(QList<KnowledgeSearchHitDTO>());
        for (qsizetype position = 0; position < hits.size(); ++position) {
            if (std::optional<KnowledgeSearchHitRow> row = relatedHitRow(hits.at(position), position))
                rows.append(*row);
        }
        setConnectionsRelatedHits(rows);
        if (!rows.isEmpty())
            clearConnectionsMessage();
        else if (m_connectionsRelatedSearched && m_library.statusMessage().trimmed().isEmpty())
            m_library.showStatusMessage(QStringLiteral("No related content found for this theme."));
    } else {
        clearConnectionsMessage();
        m_connectionsSidebarEverLoaded = true;
        setConnectionsThemeDetail(reply->themeDetail);
        setConnectionsTopics(reply->sharedTopics.value_or(QList<KnowledgeSharedTopic>()));
        setConnectionBullets(reply->connectionBullets.value_or(QList<KnowledgeConnectionBullet>()));
        setConnectionsThemes(reply->intraCorpusThemes.value_or(QList<KnowledgeIntraCorpusTheme>()));
        setConnectionsSemanticThemes(filteredSemanticThemes(reply->semanticThemes));
        const QList<KnowledgeEntity> entities = filteredEntities(reply->entities);
        const QList<KnowledgeClaim> claims = filteredClaims(reply->claims);
        setConnectionsEntities(entities);
        setConnectionsClaims(claims);
        const QList<KnowledgeContradiction> contradictions = filteredContradictions(reply->contradictions);
        setConnectionsContradictions(contradictions);
        setConnectionsEntitiesState(connectionsEntitiesStateFor(reply->entitiesState, entities, claims));
        setConnectionsContradictionsState(connectionsContradictionsStateFor(reply->contradictionsState, contradictions));
        setConnectionsEdges(reply->edges.value_or(QList<KnowledgeConnectionEdge>()));
        setConnectionsMissingIndex(reply->missingConnectionsIndex.value_or(QList<KnowledgeMissingConnectionsCorpus>()));
        setConnectionsRelatedSearched(false);
        setConnectionsRelatedHits({});

        const std::optional<QString> edgeID = m_connectionsSelectedEdgeId;
        const std::optional<QString> bulletID = m_connectionsSelectedBulletId;
        const std::optional<QString> sourceKey = m_connectionsSelectedSourceKey;
        setConnectionsSelectedEdgeId(std::nullopt);
        setConnectionsSelectedBulletId(std::nullopt);
        setConnectionsSelectedSourceKey(std::nullopt);
        if (edgeID && std::any_of(m_connectionsEdges.cbegin(), m_connectionsEdges.cend(),
                                  [&edgeID](const KnowledgeConnectionEdge& edge) { return edge.id == *edgeID; }))
            setConnectionsSelectedEdgeId(edgeID);
        if (bulletID && std::any_of(m_connectionBullets.cbegin(), m_connectionBullets.cend(),
                                    [&bulletID](const KnowledgeConnectionBullet& bullet) { return bullet.id() == *bulletID; }))
            setConnectionsSelectedBulletId(bulletID);
        if (sourceKey) {
            std::optional<KnowledgeConnectionSource> found;
            if (reply->themeDetail && reply->themeDetail->sources) {
                for (const KnowledgeConnectionSource& source : *reply->themeDetail->sources) {
                    if (source.id() == *sourceKey) {
                        found = source;
                        break;
                    }
                }
            }
            if (found) {
                setConnectionsSelectedSourceKey(sourceKey);
                if (found->filename || found->slug)
                    setConnectionsSourceDetailTitle(found->filename.value_or(found->slug.value_or(QString())));
                updateConnectionsHighlightTerms(*found);
                if (!found->connectionExcerpt.value_or(QString()).isEmpty())
                    setConnectionsSourceConnectionExcerpt(*found->connectionExcerpt);
                if (found->connectionRationale)
                    setConnectionsSourceConnectionRationale(*found->connectionRationale);
                if (found->passageLocator)
                    setConnectionsSourcePassageLocator(*found->passageLocator);
                if (found->charOffset)
                    setConnectionsSourceCharOffset(found->charOffset);
                if (found->membership)
                    setConnectionsSourceMembership(*found->membership);
            } else {
                clearConnectionsSourceDetail();
            }
        }
        if (!topic.isEmpty() && reply->themeDetail) {
            const QString label = connectionsTrimmed(reply->themeDetail->label);
            if (!label.isEmpty())
                setConnectionsActiveTheme(label);
        }
    }
    setIsLoadingConnections(false);
    setIsLoadingRelatedConnections(false);
}

void KnowledgeLibraryConnections::startConnectionsSourceSummary(const KnowledgeConnectionSource& source)
{
    m_library.startOperation([this, source](CancelToken token) { return loadConnectionsSourceSummary(token, source); });
}

QCoro::Task<> KnowledgeLibraryConnections::loadConnectionsSourceSummary(CancelToken token, KnowledgeConnectionSource source)
{
    const QString folder = connectionsTrimmed(source.corpusSlug);
    const QString document = connectionsTrimmed(source.slug);
    if (folder.isEmpty() || document.isEmpty()) {
        setConnectionsSourceDetailText(QString());
        co_return;
    }
    const qint64 generation = ++m_connectionsSourceLoadGeneration;
    const auto newest = [this, generation] { return m_connectionsSourceLoadGeneration == generation; };
    setIsLoadingConnectionsSource(true);
    const QueryItems query{{QStringLiteral("notes"), QStringLiteral("true")},
                           {QStringLiteral("summary_only"), QStringLiteral("true")},
                           {QStringLiteral("limit"), QStringLiteral("12000")}};
    const QStringList components{QStringLiteral("knowledge"), folder, QStringLiteral("source"), document};
    const std::optional<QByteArray> body = co_await token.task(m_library.getKnowledgePath(token, components, query));
    if (!body) {
        if (newest()) {
            if (m_library.statusMessage().isEmpty())
                m_library.showStatusMessage(QStringLiteral("Could not load document summary."));
            setConnectionsSourceDetailText(QString());
            setIsLoadingConnectionsSource(false);
        }
        co_return;
    }
    const QJsonDocument reply = QJsonDocument::fromJson(*body);
    QJsonValue textValue;
    if (reply.isObject())
        textValue = reply.object().value(QStringLiteral("text"));
    if (!textValue.isString()) {
        if (newest()) {
            setConnectionsSourceDetailText(QString());
            setIsLoadingConnectionsSource(false);
        }
        co_return;
    }
    if (!newest())
        co_return;
    const QString text = textValue.toString();
    if (isKnowledgeNotFoundReply(text)) {
        setConnectionsSourceDetailText(text);
        setIsLoadingConnectionsSource(false);
        co_return;
    }
    setConnectionsSourceDetailText(strippingKnowledgeTextHeader(text));
    if (m_connectionsSourceConnectionExcerpt.isEmpty()) {
        const QString passage = knowledgeMatchingPassage(m_connectionsSourceDetailText, m_connectionsSourceHighlightTerms);
        if (!knowledgeExcerptRepeatsOpening(passage, m_connectionsSourceDetailText))
            setConnectionsSourceConnectionExcerpt(passage);
    }
    if (m_connectionsSourceConnectionRationale.isEmpty()) {
        QString name = QStringLiteral("this theme");
        if (m_connectionsThemeDetail && m_connectionsThemeDetail->label)
            name = *m_connectionsThemeDetail->label;
        else if (m_connectionsActiveTheme)
            name = *m_connectionsActiveTheme;
        if (m_connectionsSourceMembership == u"semantic")
            setConnectionsSourceConnectionRationale(QStringLiteral("Thematically related to “") + name
                                                    + QStringLiteral("” via semantic search."));
        else
            setConnectionsSourceConnectionRationale(QStringLiteral("Indexed under “") + name
                                                    + QStringLiteral("” when this library was added."));
    }
    setIsLoadingConnectionsSource(false);
}

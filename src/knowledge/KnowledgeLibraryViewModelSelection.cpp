#include "knowledge/KnowledgeLibraryViewModel.h"

#include "app/BackendURL.h"
#include "knowledge/KnowledgeCatalogResponse.h"
#include "knowledge/KnowledgeCatalogSourceSortMode.h"
#include "knowledge/KnowledgeLibraryConnections.h"
#include "knowledge/KnowledgeLibraryGraph.h"
#include "knowledge/KnowledgeLibraryJobs.h"
#include "knowledge/KnowledgeLibraryReader.h"
#include "knowledge/KnowledgeLibrarySearch.h"
#include "knowledge/KnowledgeOriginalLoader.h"
#include "platform/UserDefaults.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QVariant>
#include <QVariantMap>

#include <algorithm>

namespace {

const QString kCatalogSortModesKey = QStringLiteral("kavo_knowledge_catalog_source_sort_by_corpus");

// The stored modes by folder; a value that is not a dictionary of texts counts as none stored.
QVariantMap storedCatalogSortModes()
{
    const QVariant stored = UserDefaults::standard().value(kCatalogSortModesKey);
    if (stored.typeId() != QMetaType::QVariantMap)
        return {};
    const QVariantMap modes = stored.toMap();
    for (const QVariant& raw : modes) {
        if (raw.typeId() != QMetaType::QString)
            return {};
    }
    return modes;
}


} // namespace

QString KnowledgeLibraryViewModel::folderPath(const QString& slug, const QString& leaf)
{
    return QStringLiteral("knowledge/") + pathIDOrInvalid(slug) + QLatin1Char('/') + leaf;
}

void KnowledgeLibraryViewModel::dismissSearchPanel()
{
    m_search->setUnifiedSearchPanelPinned(false);
    m_search->cancelSearch();
}

QCoro::Task<> KnowledgeLibraryViewModel::selectFolder(CancelToken token, QString slug)
{
    dismissSearchPanel();
    const std::optional<QString> previous = m_selectedSlug;
    setSelectedSlug(slug);
    if (!previous || *previous != slug) {
        m_connections->resetConnectionsSelection();
        m_connections->resetConnectionsResults();
        m_connections->m_connectionsSidebarEverLoaded = false;
        if (m_graph->graphLayer() == u"entity") {
            const std::optional<QString> focusFolder = knowledgeNodeFolderSlug(m_graph->graphFocusNodeId());
            if (focusFolder && *focusFolder != slug.trimmed().toLower()) {
                m_graph->setGraphLayer(QStringLiteral("concept"));
                m_graph->setGraphFocusNodeId(QString());
                m_graph->setGraphSubgraphNote(QString());
            }
        }
    }
    m_reader->setReaderTab(KnowledgeReaderTab::reading);
    setSelectedSourceID(std::nullopt);
    m_reader->setReaderText(QString());
    m_reader->setReaderTitle(QString());
    m_reader->setIsCorpusSynthesisReader(false);
    co_await token.task(loadCatalog(token, slug));
}

void KnowledgeLibraryReader::clearReader()
{
    ++m_readerLoadRequestID;
    setReaderText(QString());
    setReaderTitle(QString());
    setReaderBodyIsSynthesis(false);
    setIsCorpusSynthesisReader(false);
    setReaderNextOffset(std::nullopt);
    setIsReaderLoading(false);
    setIsReaderPaging(false);
    setReaderPagingProgress(std::nullopt);
    setReaderDocumentTotalChars(std::nullopt);
    setReaderPageCount(0);
    setReaderPageIndexOK(false);
    setReaderCurrentPage(1);
    m_library.originalLoader()->reset();
    m_readerScrollFraction = 0;
    resetReaderFind();
    m_readerBuildCacheKey.clear();
    m_readerBuildCache.reset();
}

void KnowledgeLibraryReader::resetReaderFind()
{
    setReaderPendingHitRange(std::nullopt);
    setReaderFindVisible(false);
    setReaderFindQuery(QString());
    m_readerFindQueryNormalized.clear();
    m_readerFindSourceFingerprint = 0;
    setReaderFindMatches({});
    setReaderFindActiveIndex(std::nullopt);
    setReaderPendingScrollRange(std::nullopt);
    m_readerBuildCacheKey.clear();
    m_readerBuildCache.reset();
}

QCoro::Task<> KnowledgeLibraryViewModel::refreshFolderStatus(CancelToken token, QString slug)
{
    bool wasRunning = false;
    const auto row = std::find_if(m_corpora.cbegin(), m_corpora.cend(),
                                  [&slug](const KnowledgeCorpusRow& candidate) { return candidate.slug == slug; });
    if (row != m_corpora.cend() && row->digestStatus.toLower() == u"running")
        wasRunning = true;
    else
        wasRunning = m_jobs->runningStatus().contains(slug) || m_jobs->pausingCorpusSlugs().contains(slug);

    const KnowledgeFetchResult fetched = co_await token.task(getKnowledgeJSON(token, folderPath(slug, QStringLiteral("status"))));
    if (!fetched.body)
        co_return;
    const QJsonDocument document = QJsonDocument::fromJson(*fetched.body);
    if (!document.isObject())
        co_return;
    co_await token.task(applyFolderStatus(token, slug, wasRunning, document.object()));
}

QCoro::Task<> KnowledgeLibraryViewModel::loadCatalog(CancelToken token, QString slug)
{
    setCatalogSourceSortMode(storedCatalogSortMode(slug));
    const quint64 generation = ++m_catalogLoadGeneration;
    const std::optional<FetchedCatalog> fetched = co_await token.task(fetchCatalog(token, slug));
    if (!fetched)
        co_return;
    KnowledgeCatalogsBySlug catalogs = m_catalogsBySlug;
    catalogs.insert(slug, fetched->rows);
    setCatalogsBySlug(catalogs);
    // A later load (another folder selected meanwhile) owns the shown catalog; this reply
    // still refreshes its own folder's cached list.
    if (generation != m_catalogLoadGeneration)
        co_return;
    setCatalogSources(fetched->rows);
    setCatalogTopics(fetched->topics);
    setCatalogFailedSourceCount(fetched->failedCount);
    refreshAlsoInCorpora();
}

QCoro::Task<std::optional<KnowledgeLibraryViewModel::FetchedCatalog>> KnowledgeLibraryViewModel::fetchCatalog(
    CancelToken token, QString slug)
{
    const KnowledgeFetchResult fetched = co_await token.task(getKnowledgeJSON(token, folderPath(slug, QStringLiteral("catalog"))));
    if (!fetched.body)
        co_return std::nullopt;
    const std::optional<KnowledgeCatalogResponse> response = KnowledgeCatalogResponse::fromBody(*fetched.body);
    if (!response) {
        showStatusMessage(QStringLiteral("Invalid catalog response."));
        co_return std::nullopt;
    }
    FetchedCatalog catalog;
    const QList<KnowledgeCatalogSource> sources = response->sources.value_or(QList<KnowledgeCatalogSource>());
    for (qsizetype index = 0; index < sources.size(); ++index) {
        if (std::optional<KnowledgeSourceRow> row = KnowledgeSourceRow::fromCatalogSource(sources.at(index), index))
            catalog.rows.append(std::move(*row));
    }
    catalog.topics = response->broadTopics.value_or(QStringList()) + response->topics.value_or(QStringList());
    catalog.failedCount = response->failedSourceCount.value_or(0);
    co_return catalog;
}

void KnowledgeLibraryViewModel::refreshAlsoInCorpora()
{
    if (!m_selectedSlug) {
        setAlsoInCorpora({});
        return;
    }
    QList<KnowledgeTopicCorpus> result;
    KnowledgeSlugSet seen;
    for (const QString& topic : std::as_const(m_catalogTopics)) {
        const QString key = topic.trimmed().toLower();
        const auto entry = m_topicIndex.constFind(key);
        if (key.isEmpty() || entry == m_topicIndex.cend())
            continue;
        for (const KnowledgeTopicCorpus& corpus : *entry) {
            const QString slug = corpus.slug.value_or(QString()).trimmed();
            if (slug.isEmpty() || slug == *m_selectedSlug || seen.contains(slug))
                continue;
            seen.insert(slug);
            result.append(corpus);
        }
    }
    setAlsoInCorpora(result);
}

KnowledgeCatalogSourceSortMode KnowledgeLibraryViewModel::catalogSortMode(const QString& slug) const
{
    if (m_selectedSlug && *m_selectedSlug == slug)
        return m_catalogSourceSortMode;
    return storedCatalogSortMode(slug);
}

void KnowledgeLibraryViewModel::setCatalogSortMode(KnowledgeCatalogSourceSortMode mode, const QString& slug)
{
    saveCatalogSortMode(mode, slug);
    if (m_selectedSlug && *m_selectedSlug == slug)
        setCatalogSourceSortMode(mode);
}

QList<KnowledgeSourceRow> KnowledgeLibraryViewModel::sortedCatalogSources(const QString& slug) const
{
    QList<KnowledgeSourceRow> rows;
    if (m_selectedSlug && *m_selectedSlug == slug)
        rows = m_catalogSources;
    else
        rows = m_catalogsBySlug.value(slug);
    return KnowledgeCatalogSourceSortModes::sortedRows(catalogSortMode(slug), rows);
}

void KnowledgeLibraryReader::restoreReaderPage(const QString& slug, const QString& sourceID,
                                                  std::optional<qint64> requestedPage)
{
    const qint64 limit = std::max<qint64>(m_readerPageCount, 1);
    if (!requestedPage || *requestedPage < 1) {
        const qint64 stored = UserDefaults::standard().integerValue(readerPageKey(slug, sourceID), 0);
        setReaderCurrentPage(std::min(limit, std::max<qint64>(stored, 1)));
        return;
    }
    setReaderCurrentPage(std::min(limit, *requestedPage));
    saveReaderPage(slug, sourceID);
}

QString KnowledgeLibraryJobs::jobKind(const QString& slug) const
{
    return m_knowledgeJobKinds.value(slug, QStringLiteral("digest"));
}

std::optional<double> KnowledgeLibraryJobs::runningFractionForFolder(const QString& slug) const
{
    const auto found = m_runningFraction.constFind(slug);
    if (found == m_runningFraction.cend())
        return std::nullopt;
    return *found;
}

KnowledgeStoreConsistency KnowledgeLibraryViewModel::selectedFolderStoreConsistency() const
{
    if (m_selectedSlug) {
        for (const KnowledgeCorpusRow& row : m_corpora) {
            if (row.slug == *m_selectedSlug)
                return row.storeConsistency;
        }
    }
    return KnowledgeStoreConsistency::healthy();
}

KnowledgeCatalogSourceSortMode KnowledgeLibraryViewModel::storedCatalogSortMode(const QString& slug)
{
    const QString key = slug.trimmed();
    if (key.isEmpty())
        return KnowledgeCatalogSourceSortMode::digestOrder;
    return KnowledgeCatalogSourceSortModes::fromRawValue(storedCatalogSortModes().value(key).toString())
        .value_or(KnowledgeCatalogSourceSortMode::digestOrder);
}

void KnowledgeLibraryViewModel::saveCatalogSortMode(KnowledgeCatalogSourceSortMode mode, const QString& slug)
{
    const QString key = slug.trimmed();
    if (key.isEmpty())
        return;
    QVariantMap modes = storedCatalogSortModes();
    modes.insert(key, KnowledgeCatalogSourceSortModes::rawValue(mode));
    UserDefaults::standard().setValue(kCatalogSortModesKey, modes);
}

void KnowledgeLibraryReader::saveReaderPage(const QString& slug, const QString& sourceID) const
{
    UserDefaults::standard().setValue(readerPageKey(slug, sourceID), QVariant::fromValue<qint64>(m_readerCurrentPage));
}

QString KnowledgeLibraryReader::readerPageKey(const QString& slug, const QString& sourceID)
{
    return QStringLiteral("kavo_knowledge_reader_page_") + slug + QLatin1Char('_') + sourceID;
}

std::optional<QString> KnowledgeLibraryViewModel::knowledgeNodeFolderSlug(const QString& nodeID)
{
    const QString trimmed = nodeID.trimmed();
    const QString prefix = QStringLiteral("knowledge:");
    if (!trimmed.startsWith(prefix))
        return std::nullopt;
    const qsizetype end = trimmed.indexOf(QLatin1Char(':'), prefix.size());
    if (end < 0)
        return std::nullopt;
    const QString slug = trimmed.mid(prefix.size(), end - prefix.size()).trimmed().toLower();
    if (slug.isEmpty())
        return std::nullopt;
    return slug;
}

std::optional<QString> KnowledgeLibraryViewModel::graphCorpusSlug() const
{
    const QString focus = m_graph->graphFocusNodeId().trimmed();
    if (!focus.isEmpty()) {
        if (const std::optional<QString> slug = knowledgeNodeFolderSlug(focus))
            return slug;
    }
    const QString selected = m_selectedSlug.value_or(QString()).trimmed().toLower();
    if (selected.isEmpty())
        return std::nullopt;
    return selected;
}

QString KnowledgeLibraryViewModel::folderLabel(const std::optional<QString>& slug) const
{
    const QString wanted = slug.value_or(QString()).trimmed().toLower();
    if (wanted.isEmpty())
        return QString();
    for (const KnowledgeCorpusRow& row : m_corpora) {
        if (row.slug.trimmed().toLower() == wanted) {
            const QString label = row.label.trimmed();
            return label.isEmpty() ? wanted : label;
        }
    }
    // Unfiled is listed only once something is filed there; before that it has the name the
    // backend will give it.
    if (wanted == u"unfiled")
        return QStringLiteral("Unfiled");
    return wanted;
}

std::optional<KnowledgeSourceRow> KnowledgeLibraryViewModel::selectedSourceRow() const
{
    if (!m_selectedSourceID)
        return std::nullopt;
    for (const KnowledgeSourceRow& row : m_catalogSources) {
        if (row.slug == *m_selectedSourceID)
            return row;
    }
    return std::nullopt;
}

bool KnowledgeLibraryViewModel::selectedFolderIsEmpty() const
{
    if (!m_selectedSlug || !m_catalogSources.isEmpty())
        return false;
    for (const KnowledgeCorpusRow& row : m_corpora) {
        if (row.slug == *m_selectedSlug)
            return row.isEmpty || row.sourceCount == 0;
    }
    return false;
}

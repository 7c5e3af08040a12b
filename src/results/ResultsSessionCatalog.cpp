#include "results/ResultsSession.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendEndpointRef.h"
#include "results/ResultsCommitClient.h"
#include "text/GraphemeText.h"

#include <QCoreApplication>
#include <QSet>

#include <chrono>

namespace {

constexpr qint64 kResultsCatalogPageSize = 50;
constexpr qsizetype kResultsCatalogSearchLimit = 120;
constexpr std::chrono::milliseconds kResultsCatalogSearchDebounce{300};

bool isResultsBackendReady(const BackendEndpoint* backend)
{
    return backend && endpointState(backend).isReady();
}

QString resultsCatalogText(const char* text, const char* comment)
{
    return QCoreApplication::translate("ResultsSession", text, comment);
}

} // namespace

QString ResultsSession::cleanedCatalogSearchQuery(const QString& text)
{
    QString cleaned = text.trimmed();
    cleaned.removeIf([](QChar c) { return c.unicode() < 0x20; });
    if (GraphemeText::countUpTo(cleaned, kResultsCatalogSearchLimit + 1) > kResultsCatalogSearchLimit)
        cleaned = GraphemeText::left(cleaned, kResultsCatalogSearchLimit);
    return cleaned;
}

std::optional<QString> ResultsSession::activeCatalogQuery() const
{
    if (m_catalog.m_searchQuery.isEmpty())
        return std::nullopt;
    return m_catalog.m_searchQuery;
}

void ResultsSession::loadCatalog(PythonBackend* backend, bool refreshUnseen)
{
    loadCatalog(endpointOf(backend), refreshUnseen);
}

void ResultsSession::loadCatalog(BackendEndpoint* backend, bool refreshUnseen)
{
    ++m_catalog.m_loadCount;
    if (!isResultsBackendReady(backend)) {
        m_catalog.m_loadError =
            resultsCatalogText("Backend not ready.", "Results catalog load failure when backend unavailable");
        m_catalog.m_isLoading = false;
        emit catalogChanged();
        emit sessionChanged();
        return;
    }
    const quint64 generation = ++m_catalog.m_generation;
    ++m_catalog.m_searchDebounceGeneration;
    m_catalogSearchDebounceTask.cancel();
    m_catalogAppendTask.cancel();
    m_catalog.m_isLoading = true;
    m_catalog.m_isLoadingMore = false;
    m_catalog.m_loadError.reset();
    m_catalog.m_appendError.reset();
    m_catalog.m_nextOffset = 0;
    m_catalog.m_hasMore = false;
    emit sessionChanged();
    const BackendEndpointRef endpoint(backend);
    m_catalogTask.start([this, generation, endpoint, refreshUnseen](CancelToken token) -> QCoro::Task<> {
        const std::optional<QString> query = activeCatalogQuery();
        QCoro::Task<std::optional<ResultsCommitClient::CatalogPage>> fetching =
            ResultsCommitClient::fetchCatalog(token, endpoint.data(), kResultsCatalogPageSize, 0, query);
        const std::optional<ResultsCommitClient::CatalogPage> page = co_await token.task(std::move(fetching));
        if (generation != m_catalog.m_generation)
            co_return;
        if (!page) {
            m_catalog.m_loadError = resultsCatalogText("Couldn't load Results catalog.", "Results catalog fetch failed");
            m_catalog.m_isLoading = false;
            emit sessionChanged();
            co_return;
        }
        m_catalog.m_projects = page->projects;
        m_catalog.m_nextOffset = page->projects.size();
        m_catalog.m_totalCount = page->totalCount;
        m_catalog.m_hasMore = page->hasMore;
        m_catalog.m_loadError.reset();
        emit catalogChanged();
        emit sessionChanged();
        const bool baselineWasComplete = m_lastSeenBaselineCompleted;
        // The walks read the unfiltered catalog; a searched first page is no part of it.
        std::optional<ResultsCommitClient::CatalogPage> unfilteredPage;
        if (!query) {
            unfilteredPage = page;
            migrateLegacyMarks(page->projects);
        }
        QCoro::Task<> baseline = runBaselineWalk(token, endpoint.data(), unfilteredPage, generation);
        co_await token.task(std::move(baseline));
        if (generation != m_catalog.m_generation)
            co_return;
        if (!m_lastSeenMigratedToProject) {
            QCoro::Task<> migration = runMigrationWalk(token, endpoint.data(), unfilteredPage, generation);
            co_await token.task(std::move(migration));
            if (generation != m_catalog.m_generation)
                co_return;
        }
        if (refreshUnseen && baselineWasComplete) {
            QCoro::Task<> unseen = runUnseenWalk(token, endpoint.data(), unfilteredPage, generation);
            co_await token.task(std::move(unseen));
        } else {
            scanCatalogForUnseen(m_catalog.m_projects);
        }
        if (generation == m_catalog.m_generation) {
            m_catalog.m_isLoading = false;
            emit sessionChanged();
        }
    });
}

void ResultsSession::setCatalogSearchQuery(const QString& text, BackendEndpoint* backend)
{
    const QString cleaned = cleanedCatalogSearchQuery(text);
    if (cleaned == m_catalog.m_searchQuery)
        return;
    m_catalog.m_searchQuery = cleaned;
    const quint32 debounce = ++m_catalog.m_searchDebounceGeneration;
    m_catalogSearchDebounceTask.cancel();
    m_catalogTask.cancel();
    m_catalogAppendTask.cancel();
    m_catalog.m_nextOffset = 0;
    m_catalog.m_hasMore = false;
    m_catalog.m_appendError.reset();
    m_catalog.m_isLoadingMore = false;
    if (!isResultsBackendReady(backend)) {
        m_catalog.m_isLoading = false;
        emit sessionChanged();
        return;
    }
    if (cleaned.isEmpty()) {
        loadCatalog(backend, false);
        return;
    }
    m_catalog.m_projects.clear();
    m_catalog.m_isLoading = true;
    emit catalogChanged();
    emit sessionChanged();
    const BackendEndpointRef endpoint(backend);
    m_catalogSearchDebounceTask.start([this, debounce, endpoint](CancelToken token) -> QCoro::Task<> {
        co_await token.sleep(kResultsCatalogSearchDebounce);
        if (debounce == m_catalog.m_searchDebounceGeneration)
            loadCatalog(endpoint.data(), false);
    });
}

void ResultsSession::loadMoreCatalog(BackendEndpoint* backend)
{
    if (!m_catalog.m_hasMore || m_catalog.m_isLoadingMore || m_catalog.m_isLoading)
        return;
    if (!isResultsBackendReady(backend)) {
        m_catalog.m_appendError =
            resultsCatalogText("Backend not ready.", "Results catalog append failure when backend unavailable");
        emit sessionChanged();
        return;
    }
    const quint64 generation = m_catalog.m_generation;
    const qint64 offset = m_catalog.m_nextOffset;
    m_catalog.m_isLoadingMore = true;
    m_catalog.m_appendError.reset();
    emit sessionChanged();
    const BackendEndpointRef endpoint(backend);
    m_catalogAppendTask.start([this, generation, offset, endpoint](CancelToken token) -> QCoro::Task<> {
        const std::optional<QString> query = activeCatalogQuery();
        QCoro::Task<std::optional<ResultsCommitClient::CatalogPage>> fetching =
            ResultsCommitClient::fetchCatalog(token, endpoint.data(), kResultsCatalogPageSize, offset, query);
        const std::optional<ResultsCommitClient::CatalogPage> page = co_await token.task(std::move(fetching));
        if (generation != m_catalog.m_generation)
            co_return;
        if (!page) {
            m_catalog.m_appendError = resultsCatalogText("Couldn't load more results.", "Results catalog append fetch failed");
            m_catalog.m_isLoadingMore = false;
            emit sessionChanged();
            co_return;
        }
        if (page->projects.isEmpty()) {
            m_catalog.m_hasMore = false;
            m_catalog.m_appendError.reset();
            m_catalog.m_isLoadingMore = false;
            emit sessionChanged();
            co_return;
        }
        QSet<QString> loaded;
        for (const ResultsProjectSummary& project : m_catalog.m_projects)
            loaded.insert(project.id);
        for (const ResultsProjectSummary& project : page->projects) {
            if (!loaded.contains(project.id))
                m_catalog.m_projects.append(project);
        }
        m_catalog.m_nextOffset = offset + page->projects.size();
        if (page->totalCount)
            m_catalog.m_totalCount = page->totalCount;
        m_catalog.m_hasMore = page->hasMore;
        m_catalog.m_appendError.reset();
        QList<ResultsProjectSummary> appended;
        for (const ResultsProjectSummary& project : page->projects) {
            if (!loaded.contains(project.id))
                appended.append(project);
        }
        migrateLegacyMarks(appended);
        seedUnmarkedProjects(appended);
        scanCatalogForUnseen(m_catalog.m_projects);
        m_catalog.m_isLoadingMore = false;
        emit catalogChanged();
        emit sessionChanged();
    });
}

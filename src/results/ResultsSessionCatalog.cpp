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
    if (m_catalogSearchQuery.isEmpty())
        return std::nullopt;
    return m_catalogSearchQuery;
}

void ResultsSession::loadCatalog(PythonBackend* backend, bool refreshUnseen)
{
    loadCatalog(endpointOf(backend), refreshUnseen);
}

void ResultsSession::loadCatalog(BackendEndpoint* backend, bool refreshUnseen)
{
    ++m_catalogLoadCount;
    if (!isResultsBackendReady(backend)) {
        m_catalogLoadError =
            resultsCatalogText("Backend not ready.", "Results catalog load failure when backend unavailable");
        m_isLoadingCatalog = false;
        emit catalogChanged();
        emit sessionChanged();
        return;
    }
    const quint64 generation = ++m_catalogGeneration;
    ++m_catalogSearchDebounceGeneration;
    m_catalogSearchDebounceTask.cancel();
    m_catalogAppendTask.cancel();
    m_isLoadingCatalog = true;
    m_isLoadingMoreCatalog = false;
    m_catalogLoadError.reset();
    m_catalogAppendError.reset();
    m_catalogNextOffset = 0;
    m_catalogHasMore = false;
    emit sessionChanged();
    const BackendEndpointRef endpoint(backend);
    m_catalogTask.start([this, generation, endpoint, refreshUnseen](CancelToken token) -> QCoro::Task<> {
        const std::optional<QString> query = activeCatalogQuery();
        QCoro::Task<std::optional<ResultsCommitClient::CatalogPage>> fetching =
            ResultsCommitClient::fetchCatalog(token, endpoint.data(), kResultsCatalogPageSize, 0, query);
        const std::optional<ResultsCommitClient::CatalogPage> page = co_await token.task(std::move(fetching));
        if (generation != m_catalogGeneration)
            co_return;
        if (!page) {
            m_catalogLoadError = resultsCatalogText("Couldn't load Results catalog.", "Results catalog fetch failed");
            m_isLoadingCatalog = false;
            emit sessionChanged();
            co_return;
        }
        m_catalogProjects = page->projects;
        m_catalogNextOffset = page->projects.size();
        m_catalogTotalCount = page->totalCount;
        m_catalogHasMore = page->hasMore;
        m_catalogLoadError.reset();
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
        if (generation != m_catalogGeneration)
            co_return;
        if (!m_lastSeenMigratedToProject) {
            QCoro::Task<> migration = runMigrationWalk(token, endpoint.data(), unfilteredPage, generation);
            co_await token.task(std::move(migration));
            if (generation != m_catalogGeneration)
                co_return;
        }
        if (refreshUnseen && baselineWasComplete) {
            QCoro::Task<> unseen = runUnseenWalk(token, endpoint.data(), unfilteredPage, generation);
            co_await token.task(std::move(unseen));
        } else {
            scanCatalogForUnseen(m_catalogProjects);
        }
        if (generation == m_catalogGeneration) {
            m_isLoadingCatalog = false;
            emit sessionChanged();
        }
    });
}

void ResultsSession::setCatalogSearchQuery(const QString& text, BackendEndpoint* backend)
{
    const QString cleaned = cleanedCatalogSearchQuery(text);
    if (cleaned == m_catalogSearchQuery)
        return;
    m_catalogSearchQuery = cleaned;
    const quint32 debounce = ++m_catalogSearchDebounceGeneration;
    m_catalogSearchDebounceTask.cancel();
    m_catalogTask.cancel();
    m_catalogAppendTask.cancel();
    m_catalogNextOffset = 0;
    m_catalogHasMore = false;
    m_catalogAppendError.reset();
    m_isLoadingMoreCatalog = false;
    if (!isResultsBackendReady(backend)) {
        m_isLoadingCatalog = false;
        emit sessionChanged();
        return;
    }
    if (cleaned.isEmpty()) {
        loadCatalog(backend, false);
        return;
    }
    m_catalogProjects.clear();
    m_isLoadingCatalog = true;
    emit catalogChanged();
    emit sessionChanged();
    const BackendEndpointRef endpoint(backend);
    m_catalogSearchDebounceTask.start([this, debounce, endpoint](CancelToken token) -> QCoro::Task<> {
        co_await token.sleep(kResultsCatalogSearchDebounce);
        if (debounce == m_catalogSearchDebounceGeneration)
            loadCatalog(endpoint.data(), false);
    });
}

void ResultsSession::loadMoreCatalog(BackendEndpoint* backend)
{
    if (!m_catalogHasMore || m_isLoadingMoreCatalog || m_isLoadingCatalog)
        return;
    if (!isResultsBackendReady(backend)) {
        m_catalogAppendError =
            resultsCatalogText("Backend not ready.", "Results catalog append failure when backend unavailable");
        emit sessionChanged();
        return;
    }
    const quint64 generation = m_catalogGeneration;
    const qint64 offset = m_catalogNextOffset;
    m_isLoadingMoreCatalog = true;
    m_catalogAppendError.reset();
    emit sessionChanged();
    const BackendEndpointRef endpoint(backend);
    m_catalogAppendTask.start([this, generation, offset, endpoint](CancelToken token) -> QCoro::Task<> {
        const std::optional<QString> query = activeCatalogQuery();
        QCoro::Task<std::optional<ResultsCommitClient::CatalogPage>> fetching =
            ResultsCommitClient::fetchCatalog(token, endpoint.data(), kResultsCatalogPageSize, offset, query);
        const std::optional<ResultsCommitClient::CatalogPage> page = co_await token.task(std::move(fetching));
        if (generation != m_catalogGeneration)
            co_return;
        if (!page) {
            m_catalogAppendError = resultsCatalogText("Couldn't load more results.", "Results catalog append fetch failed");
            m_isLoadingMoreCatalog = false;
            emit sessionChanged();
            co_return;
        }
        if (page->projects.isEmpty()) {
            m_catalogHasMore = false;
            m_catalogAppendError.reset();
            m_isLoadingMoreCatalog = false;
            emit sessionChanged();
            co_return;
        }
        QSet<QString> loaded;
        for (const ResultsProjectSummary& project : m_catalogProjects)
            loaded.insert(project.id);
        for (const ResultsProjectSummary& project : page->projects) {
            if (!loaded.contains(project.id))
                m_catalogProjects.append(project);
        }
        m_catalogNextOffset = offset + page->projects.size();
        if (page->totalCount)
            m_catalogTotalCount = page->totalCount;
        m_catalogHasMore = page->hasMore;
        m_catalogAppendError.reset();
        QList<ResultsProjectSummary> appended;
        for (const ResultsProjectSummary& project : page->projects) {
            if (!loaded.contains(project.id))
                appended.append(project);
        }
        migrateLegacyMarks(appended);
        seedUnmarkedProjects(appended);
        scanCatalogForUnseen(m_catalogProjects);
        m_isLoadingMoreCatalog = false;
        emit catalogChanged();
        emit sessionChanged();
    });
}

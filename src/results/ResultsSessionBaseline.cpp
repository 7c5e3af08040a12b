#include "results/ResultsSession.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendEndpointRef.h"
#include "chat/bubbles/ResultsCommitToolSummary.h"
#include "chat/engine/MessagePayload.h"
#include "platform/UserDefaults.h"
#include "results/ResultsCommitClient.h"

#include <QDateTime>

namespace {

const QString kResultsBaselineDoneKey = QStringLiteral("kavo_results_last_seen_baseline_v1");
const QString kResultsMigrationDoneKey = QStringLiteral("kavo_results_last_seen_migrated_to_project_v1");
constexpr qint64 kResultsWalkPageSize = 50;

double resultsBaselineSecondsNow()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

bool resultsRowCanCarryMark(const ResultsProjectSummary& row)
{
    return isUUIDString(row.id) && row.latestRevision >= 1;
}

} // namespace

void ResultsSession::seedBaselineMarks(const QList<ResultsProjectSummary>& rows, quint64 generation, bool& changed)
{
    if (generation != m_catalog.m_generation)
        return;
    const double now = resultsBaselineSecondsNow();
    for (const ResultsProjectSummary& row : rows) {
        if (!resultsRowCanCarryMark(row) || m_lastSeenMarks.revisions.contains(row.id))
            continue;
        setLastSeenMark(row.id, row.latestRevision, now);
        changed = true;
    }
}

void ResultsSession::migrateLegacyMarks(const QList<ResultsProjectSummary>& rows)
{
    if (m_lastSeenMigratedToProject)
        return;
    bool changed = false;
    const double now = resultsBaselineSecondsNow();
    for (const ResultsProjectSummary& row : rows) {
        if (m_lastSeenMarks.revisions.contains(row.id))
            continue;
        const auto legacy = m_legacyThreadLastSeen.constFind(row.threadID.trimmed());
        if (legacy == m_legacyThreadLastSeen.constEnd())
            continue;
        setLastSeenMark(row.id, *legacy, now);
        changed = true;
    }
    if (changed)
        saveLastSeenMarks(std::nullopt);
}

void ResultsSession::seedUnmarkedProjects(const QList<ResultsProjectSummary>& rows)
{
    if (!m_lastSeenBaselineCompleted)
        return;
    bool changed = false;
    const double now = resultsBaselineSecondsNow();
    for (const ResultsProjectSummary& row : rows) {
        if (!resultsRowCanCarryMark(row) || m_lastSeenMarks.revisions.contains(row.id))
            continue;
        setLastSeenMark(row.id, row.latestRevision, now);
        changed = true;
    }
    if (changed)
        saveLastSeenMarks(std::nullopt);
}

void ResultsSession::finishLegacyMigration()
{
    if (m_lastSeenMigratedToProject)
        return;
    m_lastSeenMigratedToProject = true;
    m_userDefaults.setValue(kResultsMigrationDoneKey, true);
}

QCoro::Task<ResultsSession::CatalogWalkEnd> ResultsSession::walkUnfilteredCatalog(
    CancelToken token, BackendEndpoint* backend, quint64 generation, qint64 offset,
    std::function<void(const QList<ResultsProjectSummary>&)> perPage)
{
    const BackendEndpointRef endpoint(backend);
    for (;;) {
        if (generation != m_catalog.m_generation)
            co_return CatalogWalkEnd::superseded;
        QCoro::Task<std::optional<ResultsCommitClient::CatalogPage>> fetching = ResultsCommitClient::fetchCatalog(
            token, endpoint.data(), kResultsWalkPageSize, offset, std::optional<QString>());
        const std::optional<ResultsCommitClient::CatalogPage> page = co_await token.task(std::move(fetching));
        if (!page)
            co_return CatalogWalkEnd::failed;
        if (generation != m_catalog.m_generation)
            co_return CatalogWalkEnd::superseded;
        perPage(page->projects);
        if (page->projects.isEmpty())
            co_return page->hasMore ? CatalogWalkEnd::emptyPageWithMore : CatalogWalkEnd::reachedEnd;
        offset += page->projects.size();
        if (!page->hasMore)
            co_return CatalogWalkEnd::reachedEnd;
    }
}

QCoro::Task<> ResultsSession::runBaselineWalk(CancelToken token, BackendEndpoint* backend,
                                              std::optional<ResultsCommitClient::CatalogPage> firstPage,
                                              quint64 generation)
{
    if (m_lastSeenBaselineCompleted)
        co_return;
    bool changed = false;
    qint64 offset = 0;
    bool walkRest = true;
    if (firstPage) {
        seedBaselineMarks(firstPage->projects, generation, changed);
        walkRest = firstPage->hasMore;
        offset = firstPage->projects.size();
    }
    if (walkRest) {
        std::function<void(const QList<ResultsProjectSummary>&)> perPage =
            [this, generation, &changed](const QList<ResultsProjectSummary>& rows) {
                migrateLegacyMarks(rows);
                seedBaselineMarks(rows, generation, changed);
            };
        QCoro::Task<CatalogWalkEnd> walking =
            walkUnfilteredCatalog(token, backend, generation, offset, std::move(perPage));
        const CatalogWalkEnd end = co_await token.task(std::move(walking));
        // A failed page leaves the baseline to the next first-page load.
        if (end != CatalogWalkEnd::reachedEnd)
            co_return;
    }
    if (generation != m_catalog.m_generation)
        co_return;
    if (changed)
        saveLastSeenMarks(std::nullopt);
    finishLegacyMigration();
    m_lastSeenBaselineCompleted = true;
    m_userDefaults.setValue(kResultsBaselineDoneKey, true);
}

QCoro::Task<> ResultsSession::runMigrationWalk(CancelToken token, BackendEndpoint* backend,
                                               std::optional<ResultsCommitClient::CatalogPage> firstPage,
                                               quint64 generation)
{
    if (m_lastSeenMigratedToProject || generation != m_catalog.m_generation)
        co_return;
    if (!firstPage || firstPage->hasMore) {
        const qint64 offset = firstPage ? firstPage->projects.size() : 0;
        std::function<void(const QList<ResultsProjectSummary>&)> perPage =
            [this](const QList<ResultsProjectSummary>& rows) { migrateLegacyMarks(rows); };
        QCoro::Task<CatalogWalkEnd> walking =
            walkUnfilteredCatalog(token, backend, generation, offset, std::move(perPage));
        const CatalogWalkEnd end = co_await token.task(std::move(walking));
        // Marks of conversations on a page that failed would never move over otherwise.
        if (end == CatalogWalkEnd::superseded || end == CatalogWalkEnd::failed)
            co_return;
    }
    if (generation == m_catalog.m_generation)
        finishLegacyMigration();
}

QCoro::Task<> ResultsSession::runUnseenWalk(CancelToken token, BackendEndpoint* backend,
                                            std::optional<ResultsCommitClient::CatalogPage> firstPage,
                                            quint64 generation)
{
    if (!m_lastSeenBaselineCompleted || generation != m_catalog.m_generation)
        co_return;
    bool walkRest = true;
    qint64 offset = 0;
    if (firstPage) {
        scanCatalogForUnseen(firstPage->projects);
        walkRest = firstPage->hasMore;
        offset = firstPage->projects.size();
    }
    if (walkRest) {
        std::function<void(const QList<ResultsProjectSummary>&)> perPage =
            [this](const QList<ResultsProjectSummary>& rows) {
                migrateLegacyMarks(rows);
                scanCatalogForUnseen(rows);
            };
        QCoro::Task<CatalogWalkEnd> walking =
            walkUnfilteredCatalog(token, backend, generation, offset, std::move(perPage));
        const CatalogWalkEnd end = co_await token.task(std::move(walking));
        if (end == CatalogWalkEnd::superseded || end == CatalogWalkEnd::failed)
            co_return;
    }
    if (generation == m_catalog.m_generation)
        finishLegacyMigration();
}

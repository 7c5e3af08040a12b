#include "results/ResultsSession.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendEndpointRef.h"
#include "results/ResultsCommitClient.h"
#include "results/ResultsFolder.h"


#include <algorithm>

void ResultsSession::stepRevision(qint64 delta, BackendEndpoint* backend)
{
    const std::optional<qint64> start = m_revisionNumber ? m_revisionNumber : m_selectedRevisionNumber;
    if (!start || !m_revisionCount || *m_revisionCount < 2)
        return;
    const qint64 target = *start + delta;
    if (target < 1 || target > *m_revisionCount)
        return;
    selectRevision(target, backend);
}

QCoro::Task<bool> ResultsSession::deleteCurrentRevision(CancelToken token, BackendEndpoint* backend)
{
    if (!m_current || !m_current->projectID || !m_current->revisionNumber)
        co_return false;
    const QString projectID = *m_current->projectID;
    const qint64 revision = *m_current->revisionNumber;
    const BackendEndpointRef endpoint(backend);
    QCoro::Task<bool> deleting = ResultsCommitClient::deleteRevision(token, backend, projectID, revision);
    const bool deleted = co_await token.task(std::move(deleting));
    if (!deleted)
        co_return false;
    // The fence is committed again only when its hash differs from the stored one.
    if (const std::optional<QString> thread = threadIDForProject(projectID))
        m_lastCommittedFenceHash.remove(*thread);
    m_selectedRevisionNumber.reset();
    if (m_viewingProjectID == std::optional<QString>(projectID))
        loadProject(endpoint.data(), projectID);
    else
        hydrate(endpoint.data());
    refreshManifest(endpoint.data(), projectID);
    loadCatalog(endpoint.data(), false);
    emit sessionChanged();
    co_return true;
}

QList<ResultsRevisionSummary> ResultsSession::outlineRevisions(const QString& projectID) const
{
    const QList<ResultsRevisionSummary> stored = m_revisionsByProjectID.value(projectID);
    if (viewedProjectID() != std::optional<QString>(projectID))
        return stored;
    return m_revisionSummaries.isEmpty() ? stored : m_revisionSummaries;
}

void ResultsSession::ensureOutlineRevisions(const QString& projectID, BackendEndpoint* backend)
{
    const QString id = projectID.trimmed();
    if (id.isEmpty())
        return;
    if (m_revisionsByProjectID.value(id).size() > 1)
        return;
    if (viewedProjectID() == std::optional<QString>(id) && m_revisionSummaries.size() > 1) {
        m_revisionsByProjectID.insert(id, m_revisionSummaries);
        emit sessionChanged();
        return;
    }
    std::unique_ptr<OwnedTask>& task = m_outlineRevisionTasks[id];
    if (!task)
        task = std::make_unique<OwnedTask>();
    const BackendEndpointRef endpoint(backend);
    // Starting again cancels the previous fetch for this project; its reply is then dropped.
    task->start([this, endpoint, id](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<std::optional<ResultsCommitClient::ProjectPayload>> fetching =
            ResultsCommitClient::fetchProject(token, endpoint.data(), id);
        const std::optional<ResultsCommitClient::ProjectPayload> payload = co_await token.task(std::move(fetching));
        if (!payload || token.isCancelled())
            co_return;
        m_revisionsByProjectID.insert(id, newestFirstRevisionSummaries(*payload));
        emit sessionChanged();
    });
}

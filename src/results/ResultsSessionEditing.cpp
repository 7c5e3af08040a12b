#include "results/ResultsSession.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendEndpointRef.h"
#include "results/ResultsCommitClient.h"
#include "results/ResultsFolder.h"

#include <QCoreApplication>

#include <algorithm>

std::optional<qint64> ResultsSession::newestKnownRevisionNumber() const
{
    if (m_revisionSummaries.isEmpty())
        return m_revisionNumber;
    return std::max_element(m_revisionSummaries.cbegin(), m_revisionSummaries.cend(),
                            [](const ResultsRevisionSummary& a, const ResultsRevisionSummary& b) {
                                return a.number < b.number;
                            })->number;
}

QCoro::Task<ResultsEditOutcome> ResultsSession::saveEditedDeliverable(CancelToken token, QString content,
                                                                      DisplayWindowItem item,
                                                                      std::optional<qint64> baseRevision,
                                                                      bool overwriteNewer, BackendEndpoint* backend)
{
    const QString projectID = item.projectID.value_or(QString());
    if (projectID.isEmpty()) {
        co_return ResultsEditOutcome::failed(
            QCoreApplication::translate("ResultsSession", "Save this to Results before editing it.",
                                        "Results user edit attempted on an uncommitted deliverable"));
    }
    const QString thread = ResultsCommitClient::resolveTitle(threadIDForProject(projectID), m_boundThreadID);
    const std::optional<qint64> newest = newestKnownRevisionNumber();
    if (!overwriteNewer && baseRevision && newest && *newest != *baseRevision)
        co_return ResultsEditOutcome::newerRevisionExists(*newest);

    m_commitState = ResultsCommitState::saving;
    m_commitError.reset();
    emit sessionChanged();
    const BackendEndpointRef endpoint(backend);
    QCoro::Task<CommitFenceResult> committing = ResultsCommitClient::commit(
        token, backend, thread, item.title, item.contentType, content, std::nullopt, projectID);
    const CommitFenceResult result = co_await token.task(std::move(committing));
    if (!result.payload) {
        const QString text = commitFailureText(result.errorMessage);
        m_commitState = ResultsCommitState::failed;
        m_commitError = text;
        emit sessionChanged();
        co_return ResultsEditOutcome::failed(text);
    }
    m_commitState = ResultsCommitState::idle;
    m_commitError.reset();
    emit sessionChanged();
    if (result.deduped)
        co_return ResultsEditOutcome::unchanged();
    std::optional<DisplayWindowItem> committed;
    if (endpoint)
        committed = makeCommittedItem(*result.payload, endpointAuthToken(endpoint));
    if (!committed) {
        refreshManifest(endpoint.data(), projectID);
        co_return ResultsEditOutcome::saved(std::nullopt);
    }
    if (!thread.isEmpty()) {
        // Not a new arrival: an edit never flags its own project unseen.
        applyLatestItem(*committed, thread, false);
        if (committed->revisionNumber)
            m_lastKnownRevisionNumber.insert(thread, *committed->revisionNumber);
    }
    m_selectedRevisionNumber.reset();
    m_current = committed;
    showRevisionHeader(committed);
    refreshManifest(endpoint.data(), committed->projectID);
    loadCatalog(endpoint.data(), false);
    std::optional<qint64> number;
    if (committed->revisionNumber)
        number = *committed->revisionNumber;
    co_return ResultsEditOutcome::saved(number);
}

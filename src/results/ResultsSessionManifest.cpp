#include "results/ResultsSession.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendEndpointRef.h"
#include "results/ResultsCommitClient.h"
#include "results/ResultsFolder.h"

#include <QCoreApplication>

#include <algorithm>
#include <numeric>

std::optional<QString> ResultsSession::viewedProjectID() const
{
    if (m_viewingProjectID)
        return m_viewingProjectID;
    return boundProjectID();
}

QList<ResultsRevisionSummary> ResultsSession::newestFirstRevisionSummaries(const ResultsCommitClient::ProjectPayload& payload)
{
    // Sorted through their positions: moving the records themselves trips g++ 12's
    // maybe-uninitialized warning on optional texts.
    const QList<ResultsRevisionSummary> present = existingRevisionSummaries(payload);
    QList<qsizetype> order(present.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&present](qsizetype a, qsizetype b) { return present.at(a).number > present.at(b).number; });
    QList<ResultsRevisionSummary> summaries;
    summaries.reserve(present.size());
    for (const qsizetype index : order)
        summaries.append(present.at(index));
    return summaries;
}

void ResultsSession::applyProjectPayload(const ResultsCommitClient::ProjectPayload& payload)
{
    const QList<ResultsRevisionSummary> summaries = newestFirstRevisionSummaries(payload);
    m_revisionSummaries = summaries;
    m_projectTitle = payload.project.title.value_or(QStringLiteral("Results"));
    m_revisionCount = payload.project.revisionCount.value_or(summaries.size());
    const QString id = payload.project.id.trimmed();
    if (!id.isEmpty())
        m_revisionsByProjectID.insert(id, summaries);
    emit sessionChanged();
}

void ResultsSession::refreshManifest(BackendEndpoint* backend, const std::optional<QString>& projectID)
{
    const std::optional<QString> target = projectID ? projectID : viewedProjectID();
    if (!target)
        return;
    const QString id = target->trimmed();
    if (id.isEmpty())
        return;
    const quint64 generation = ++m_manifestGeneration;
    const BackendEndpointRef endpoint(backend);
    m_manifestTask.start([this, endpoint, id, generation](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<std::optional<ResultsCommitClient::ProjectPayload>> fetching =
            ResultsCommitClient::fetchProject(token, endpoint.data(), id);
        const std::optional<ResultsCommitClient::ProjectPayload> payload = co_await token.task(std::move(fetching));
        if (generation != m_manifestGeneration || viewedProjectID() != std::optional<QString>(id))
            co_return;
        if (!payload) {
            if (m_current) {
                m_manifestLoadError = QCoreApplication::translate("ResultsSession", "Couldn't refresh revisions.",
                                                                  "Results manifest refresh failure");
                emit sessionChanged();
            }
            co_return;
        }
        m_manifestLoadError.reset();
        applyProjectPayload(*payload);
        const QString threadID = payload->project.threadId.value_or(QString());
        if (!threadID.isEmpty() && !payload->revisions.isEmpty()) {
            qint64 newest = payload->revisions.first().number;
            for (const ResultsCommitClient::RevisionInfo& revision : payload->revisions)
                newest = std::max(newest, revision.number);
            m_lastKnownRevisionNumber.insert(threadID, newest);
        }
    });
}

#include "results/ResultsSession.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendEndpointRef.h"
#include "results/ResultsCommitClient.h"
#include "results/ResultsFolder.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

QString resultsProjectText(const char* text, const char* comment)
{
    return QCoreApplication::translate("ResultsSession", text, comment);
}

bool isResultsProjectBackendReady(const BackendEndpoint* backend)
{
    return backend && endpointState(backend).isReady();
}

QString resultsBackendToken(const BackendEndpoint* backend)
{
    return backend ? endpointAuthToken(backend) : QString();
}

} // namespace

QVariantMap ResultsSession::resultsFocus() const
{
    const std::optional<QString> viewed = viewedProjectID();
    if (!viewed)
        return {};
    const QString id = viewed->trimmed();
    if (id.isEmpty())
        return {};
    QVariantMap focus;
    focus.insert(QStringLiteral("project_id"), id);
    if (m_projectTitle && !m_projectTitle->trimmed().isEmpty())
        focus.insert(QStringLiteral("title"), m_projectTitle->trimmed());
    if (m_revisionNumber)
        focus.insert(QStringLiteral("revision"), *m_revisionNumber);
    return focus;
}

void ResultsSession::showRevisionHeader(const std::optional<DisplayWindowItem>& item)
{
    if (!item) {
        clearRevisionHeader();
        return;
    }
    m_projectTitle = item->projectTitle;
    m_revisionNumber = item->revisionNumber ? std::optional<qint64>(*item->revisionNumber) : std::nullopt;
    m_revisionCount = item->revisionCount ? std::optional<qint64>(*item->revisionCount) : std::nullopt;
    emit sessionChanged();
}

void ResultsSession::clearRevisionHeader()
{
    m_projectTitle.reset();
    m_revisionNumber.reset();
    m_revisionCount.reset();
    emit sessionChanged();
}

bool ResultsSession::isStillViewed(const QString& projectID) const
{
    return viewedProjectID() == std::optional<QString>(projectID);
}

void ResultsSession::openProject(const QString& projectID, PythonBackend* backend, std::optional<int> revision)
{
    const std::optional<qint64> number = revision ? std::optional<qint64>(*revision) : std::nullopt;
    openProject(projectID, endpointOf(backend), number);
}

void ResultsSession::openProject(const QString& projectID, BackendEndpoint* backend, std::optional<qint64> revision)
{
    QString id = projectID.trimmed();
    if (id.isEmpty())
        return;
    m_projectLoad.m_openedProjectID = id;
    // A catalog row of the bound conversation stands for the project of its newest deliverable.
    for (const ResultsProjectSummary& project : std::as_const(m_catalog.m_projects)) {
        if (project.id != id)
            continue;
        const auto latest = m_latestItemByThread.constFind(m_boundThreadID);
        if (project.threadID == m_boundThreadID && latest != m_latestItemByThread.constEnd()) {
            const QString latestProject = latest->projectID.value_or(QString());
            if (!latestProject.isEmpty() && latestProject != id)
                id = latestProject;
        }
        break;
    }
    if (viewedProjectID() == std::optional<QString>(id)) {
        if (revision)
            selectRevision(*revision, backend);
        else if (m_selectedRevisionNumber)
            showLatestRevision(backend);
        return;
    }
    m_projectLoad.m_pendingSelectRevision = revision ? std::optional<std::pair<QString, qint64>>(std::pair(id, *revision)) : std::nullopt;
    m_projectLoad.m_revisionLoadNotice.reset();
    // Cleared before anything is announced: the old project's revisions never pass for the new one's.
    m_revisionSummaries.clear();
    if (boundProjectID() == std::optional<QString>(id)) {
        m_viewingProjectID.reset();
    } else {
        m_viewingProjectID = id;
        m_current.reset();
        clearRevisionHeader();
    }
    m_hydrateTask.cancel();
    m_selectTask.cancel();
    m_projectLoad.m_isLoadingRevision = false; // the cancelled selection ends here
    m_selectedRevisionNumber.reset();
    m_revisionSummaries.clear();
    m_projectLoad.m_projectLoadError.reset();
    m_manifestLoadError.reset();
    loadProject(backend, id);
}

void ResultsSession::showLatestRevision(BackendEndpoint* backend)
{
    m_selectedRevisionNumber.reset();
    const std::optional<QString> viewed = viewedProjectID();
    if (!viewed) {
        emit sessionChanged();
        hydrate(backend);
        return;
    }
    if (m_viewingProjectID) {
        loadProject(backend, *m_viewingProjectID);
        return;
    }
    const auto latest = m_latestItemByThread.constFind(m_boundThreadID);
    if (latest != m_latestItemByThread.constEnd() && latest->projectID == viewed) {
        m_current = *latest;
        m_projectLoad.m_projectLoadError = std::exchange(m_projectLoad.m_revisionLoadNotice, std::nullopt);
        showRevisionHeader(m_current);
        if (isViewingLatestRevision())
            markProjectSeen(*viewed);
        return;
    }
    loadProject(backend, *viewed);
}

void ResultsSession::returnToBoundConversation(BackendEndpoint* backend)
{
    m_viewingProjectID.reset();
    m_selectedRevisionNumber.reset();
    m_projectLoad.m_projectLoadError.reset();
    m_projectLoad.m_revisionLoadNotice.reset();
    m_projectLoadTask.cancel();
    m_projectLoad.m_isLoadingProject = false;
    ++m_projectLoad.m_projectLoadGeneration;
    const QString thread = m_boundThreadID.trimmed();
    if (thread.isEmpty()) {
        m_current.reset();
        m_revisionSummaries.clear();
        clearRevisionHeader();
        return;
    }
    hydrate(backend, thread);
    refreshManifest(backend);
    if (const std::optional<QString> viewed = viewedProjectID(); viewed && isViewingLatestRevision())
        markProjectSeen(*viewed);
    emit sessionChanged();
}

void ResultsSession::loadProject(BackendEndpoint* backend, const QString& projectID)
{
    const quint64 generation = ++m_projectLoad.m_projectLoadGeneration;
    m_projectLoadTask.cancel();
    m_selectTask.cancel();
    m_projectLoad.m_isLoadingRevision = false;
    m_projectLoad.m_isLoadingProject = true;
    m_projectLoad.m_projectLoadError.reset();
    emit sessionChanged();
    const BackendEndpointRef endpoint(backend);
    const QString id = projectID;
    m_projectLoadTask.start([this, endpoint, id, generation](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<> loading = runProjectLoad(token, endpoint.data(), id, generation);
        co_await std::move(loading);
    });
}

void ResultsSession::emptyViewedCatalogProject()
{
    if (!m_viewingProjectID)
        return;
    m_current.reset();
    clearRevisionHeader();
}

QCoro::Task<> ResultsSession::runProjectLoad(CancelToken token, BackendEndpoint* backend, QString projectID,
                                             quint64 generation)
{
    const BackendEndpointRef endpoint(backend);
    if (!isResultsProjectBackendReady(backend)) {
        if (generation == m_projectLoad.m_projectLoadGeneration && isStillViewed(projectID)) {
            m_projectLoad.m_projectLoadError = resultsProjectText("Backend not ready.",
                                                    "Results project load failure when backend unavailable");
            emptyViewedCatalogProject();
        }
    } else {
        QCoro::Task<std::optional<ResultsCommitClient::ProjectPayload>> fetching =
            ResultsCommitClient::fetchProject(token, backend, projectID);
        const std::optional<ResultsCommitClient::ProjectPayload> payload = co_await token.task(std::move(fetching));
        const bool current = generation == m_projectLoad.m_projectLoadGeneration && isStillViewed(projectID);
        if (!payload) {
            if (current) {
                m_projectLoad.m_projectLoadError = resultsProjectText("Couldn't load this result.", "Results project fetch failed");
                m_projectLoad.m_revisionLoadNotice.reset();
                emptyViewedCatalogProject();
            }
        } else if (current) {
            m_projectLoad.m_projectLoadError.reset();
            m_manifestLoadError.reset();
            applyProjectPayload(*payload);
            bool selected = false;
            if (m_projectLoad.m_pendingSelectRevision && m_projectLoad.m_pendingSelectRevision->first == projectID) {
                const qint64 pending = m_projectLoad.m_pendingSelectRevision->second;
                m_projectLoad.m_pendingSelectRevision.reset();
                const bool listed = std::any_of(m_revisionSummaries.cbegin(), m_revisionSummaries.cend(),
                                                [pending](const ResultsRevisionSummary& s) { return s.number == pending; });
                if (listed) {
                    selectRevision(pending, endpoint.data());
                    selected = true;
                }
            }
            if (!selected)
                showLatestFromPayload(*payload, endpoint.data());
        }
    }
    if (generation == m_projectLoad.m_projectLoadGeneration) {
        m_projectLoad.m_isLoadingProject = false;
        emit sessionChanged();
    }
}

void ResultsSession::showLatestFromPayload(const ResultsCommitClient::ProjectPayload& payload, BackendEndpoint* backend)
{
    const ResultsCommitClient::RevisionInfo* newest = nullptr;
    for (const ResultsCommitClient::RevisionInfo& revision : payload.revisions) {
        if (!newest || revision.number > newest->number)
            newest = &revision;
    }
    const std::optional<DisplayWindowItem> item =
        newest ? makeCommittedItem(payload.project, *newest, resultsBackendToken(backend)) : std::nullopt;
    if (!item) {
        m_current.reset();
        m_projectLoad.m_revisionLoadNotice.reset();
        m_projectLoad.m_projectLoadError = resultsProjectText("Couldn't open the saved artifact for this result.",
                                                "Results project load when artifact file missing");
        clearRevisionHeader();
        return;
    }
    m_current = item;
    m_selectedRevisionNumber.reset();
    m_projectLoad.m_projectLoadError = std::exchange(m_projectLoad.m_revisionLoadNotice, std::nullopt);
    showRevisionHeader(item);
    const QString thread = payload.project.threadId.value_or(QString()).trimmed();
    if (!thread.isEmpty()) {
        m_latestItemByThread.insert(thread, *item);
        if (item->revisionNumber)
            m_lastKnownRevisionNumber.insert(thread, *item->revisionNumber);
    }
    if (const std::optional<QString> viewed = viewedProjectID(); viewed && isViewingLatestRevision())
        markProjectSeen(*viewed);
}

void ResultsSession::selectRevision(qint64 number, BackendEndpoint* backend)
{
    const std::optional<QString> viewed = viewedProjectID();
    if (!viewed)
        return;
    const bool listed = std::any_of(m_revisionSummaries.cbegin(), m_revisionSummaries.cend(),
                                    [number](const ResultsRevisionSummary& s) { return s.number == number; });
    if (!listed)
        return;
    m_hydrateTask.cancel();
    m_selectTask.cancel();
    const quint64 generation = ++m_projectLoad.m_selectGeneration;
    m_projectLoad.m_isLoadingRevision = true;
    m_selectedRevisionNumber = number;
    emit sessionChanged();
    const BackendEndpointRef endpoint(backend);
    const QString id = *viewed;
    m_selectTask.start([this, endpoint, id, number, generation](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<> selecting = runRevisionSelection(token, endpoint.data(), id, number, generation);
        co_await std::move(selecting);
    });
}

void ResultsSession::showRevisionItem(const DisplayWindowItem& item)
{
    m_current = item;
    m_projectLoad.m_projectLoadError.reset();
    showRevisionHeader(m_current);
    if (const std::optional<QString> viewed = viewedProjectID(); viewed && isViewingLatestRevision())
        markProjectSeen(*viewed);
}

QCoro::Task<> ResultsSession::runRevisionSelection(CancelToken token, BackendEndpoint* backend, QString projectID,
                                                   qint64 number, quint64 generation)
{
    const BackendEndpointRef endpoint(backend);
    std::optional<DisplayWindowItem> item;
    for (const ResultsRevisionSummary& summary : std::as_const(m_revisionSummaries)) {
        if (summary.number == number) {
            item = makeLocalRevisionItem(summary, projectID, backend);
            break;
        }
    }
    if (!item) {
        QCoro::Task<std::optional<ResultsCommitClient::LatestPayload>> fetching =
            ResultsCommitClient::fetchRevision(token, backend, projectID, number);
        const std::optional<ResultsCommitClient::LatestPayload> payload = co_await token.task(std::move(fetching));
        if (payload)
            item = makeCommittedItem(*payload, resultsBackendToken(endpoint.data()));
    }
    if (item) {
        if (generation == m_projectLoad.m_selectGeneration && isStillViewed(projectID))
            showRevisionItem(*item);
    } else {
        handleRevisionLoadFailure(endpoint.data(), projectID, generation);
    }
    if (generation == m_projectLoad.m_selectGeneration) {
        m_projectLoad.m_isLoadingRevision = false;
        emit sessionChanged();
    }
}

void ResultsSession::handleRevisionLoadFailure(BackendEndpoint* backend, const QString& projectID, quint64 generation)
{
    if (generation != m_projectLoad.m_selectGeneration || !isStillViewed(projectID))
        return;
    m_selectedRevisionNumber.reset();
    // Kept through the newest-revision load below, which would otherwise clear it at once.
    const QString notice = resultsProjectText("Couldn't load that revision.", "Results revision load failure");
    m_projectLoad.m_revisionLoadNotice = notice;
    m_projectLoad.m_projectLoadError = notice;
    showLatestRevision(backend);
    m_projectLoad.m_projectLoadError = notice;
    if (!m_projectLoad.m_isLoadingProject)
        m_projectLoad.m_revisionLoadNotice.reset();
    refreshManifest(backend, projectID);
    emit sessionChanged();
}

std::optional<DisplayWindowItem> ResultsSession::makeLocalRevisionItem(const ResultsRevisionSummary& summary,
                                                                       const QString& projectID,
                                                                       BackendEndpoint* backend) const
{
    ResultsCommitClient::ProjectInfo project;
    project.id = projectID;
    project.title = m_projectTitle;
    project.threadId = m_boundThreadID;
    for (const ResultsProjectSummary& row : m_catalog.m_projects) {
        if (row.id == projectID) {
            project.threadId = row.threadID;
            project.updatedAt = row.updatedAt;
            break;
        }
    }
    if (!m_revisionSummaries.isEmpty()) {
        project.latestRevision = std::max_element(m_revisionSummaries.cbegin(), m_revisionSummaries.cend(),
                                                  [](const ResultsRevisionSummary& a, const ResultsRevisionSummary& b) {
                                                      return a.number < b.number;
                                                  })->number;
    }
    project.revisionCount = m_revisionCount;
    ResultsCommitClient::RevisionInfo revision;
    revision.number = summary.number;
    revision.title = summary.title;
    revision.contentType = summary.contentType;
    revision.artifactRelpath = summary.artifactRelpath;
    revision.createdAt = summary.createdAt;
    return makeCommittedItem(project, revision, resultsBackendToken(backend));
}

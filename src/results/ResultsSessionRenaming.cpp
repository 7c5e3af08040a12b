#include "results/ResultsSession.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendEndpointRef.h"
#include "chat/bubbles/ResultsCommitToolSummary.h"
#include "chat/engine/MessagePayload.h"
#include "chat/engine/ResultsRouting.h"
#include "results/ResultsCommitClient.h"
#include "text/GraphemeText.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>

namespace {

QString resultsRenameText(const char* text, const char* comment)
{
    return QCoreApplication::translate("ResultsSession", text, comment);
}

QString resultsTitleTooLongText(int limit)
{
    char number[32];
    std::snprintf(number, sizeof number, "%lld", static_cast<long long>(limit));
    return resultsRenameText("Title is too long (maximum ", "Results rename title too long")
           + QString::fromLatin1(number) + resultsRenameText(" characters).", "Results rename title too long");
}

bool resultsTitleMatchesQuery(const QString& title, const QString& query)
{
    return title.toLower().contains(query.toLower());
}

} // namespace

void ResultsSession::sortCatalogByUpdatedAt(QList<ResultsProjectSummary>& rows)
{
    std::stable_sort(rows.begin(), rows.end(), [](const ResultsProjectSummary& a, const ResultsProjectSummary& b) {
        return a.updatedAt > b.updatedAt;
    });
}

void ResultsSession::clearRenameError()
{
    if (!m_renameError)
        return;
    m_renameError.reset();
    emit sessionChanged();
}

QString ResultsSession::renameTitleTooLongText()
{
    return resultsTitleTooLongText(kRenameTitleLimit);
}

QCoro::Task<bool> ResultsSession::renameProject(CancelToken token, QString projectID, QString title,
                                                BackendEndpoint* backend)
{
    const QString project = projectID.trimmed();
    if (project.isEmpty()) {
        m_renameError = resultsRenameText("Couldn't rename project.", "Results rename missing project id");
        emit sessionChanged();
        co_return false;
    }
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty()) {
        m_renameError = resultsRenameText("Title can't be empty.", "Results rename empty title");
        emit sessionChanged();
        co_return false;
    }
    if (GraphemeText::countUpTo(trimmed, kRenameTitleLimit + 1) > kRenameTitleLimit) {
        m_renameError = resultsTitleTooLongText(kRenameTitleLimit);
        emit sessionChanged();
        co_return false;
    }
    const std::optional<QString> line = resultsSingleLineTitle(title, kRenameTitleLimit);
    if (!line) {
        m_renameError = resultsRenameText("Title can't be empty.", "Results rename empty title");
        emit sessionChanged();
        co_return false;
    }
    m_isRenamingProject = true;
    m_renameError.reset();
    emit sessionChanged();
    const BackendEndpointRef endpoint(backend);
    QCoro::Task<RenameProjectResult> renaming = ResultsCommitClient::renameProject(token, backend, project, *line);
    const RenameProjectResult reply = co_await token.task(std::move(renaming));
    bool renamed = false;
    if (!reply.project || reply.errorMessage) {
        m_renameError = reply.errorMessage ? *reply.errorMessage
                                           : resultsRenameText("Couldn't rename project.", "Results rename generic failure");
    } else {
        const QString newTitle = reply.project->title.value_or(*line).trimmed();
        if (newTitle.isEmpty()) {
            m_renameError = resultsRenameText("Couldn't rename project.", "Results rename empty title from server");
        } else {
            applyProjectRename(project, newTitle, reply.project->updatedAt.value_or(QString()), endpoint.data());
            m_renameError.reset();
            renamed = true;
        }
    }
    m_isRenamingProject = false;
    emit sessionChanged();
    co_return renamed;
}

void ResultsSession::applyProjectRename(const QString& projectID, const QString& title, const QString& updatedAt,
                                        PythonBackend* backend)
{
    applyProjectRename(projectID, title, updatedAt, endpointOf(backend));
}

void ResultsSession::applyProjectRename(const QString& projectID, const QString& title, const QString& updatedAt,
                                        BackendEndpoint* backend)
{
    const bool inCatalog = std::any_of(m_catalog.m_projects.cbegin(), m_catalog.m_projects.cend(),
                                       [&projectID](const ResultsProjectSummary& row) { return row.id == projectID; });
    renameInLoadedState(projectID, title, updatedAt);
    if (viewedProjectID() == std::optional<QString>(projectID)) {
        // Loads still under way would bring the old title back.
        ++m_projectLoad.m_projectLoadGeneration;
        m_projectLoadTask.cancel();
        m_projectLoad.m_isLoadingProject = false;
        ++m_manifestGeneration;
        m_manifestTask.cancel();
        ++m_projectLoad.m_selectGeneration;
        m_selectTask.cancel();
        m_projectLoad.m_isLoadingRevision = false;
        if (const std::optional<QString> thread = threadIDForProject(projectID)) {
            nextHydrateGeneration(*thread);
            m_hydrateTask.cancel();
        }
        emit sessionChanged();
    }
    if (inCatalog || !backend || !endpointState(backend).isReady())
        return;
    fetchRenamedProject(backend, projectID, title, updatedAt);
}

void ResultsSession::renameInLoadedState(const QString& projectID, const QString& title, const QString& updatedAt)
{
    updateCatalogRowTitle(projectID, title, updatedAt);
    if (viewedProjectID() == std::optional<QString>(projectID)) {
        m_projectTitle = title;
        if (m_current)
            m_current->projectTitle = title;
    }
    for (auto it = m_latestItemByThread.begin(); it != m_latestItemByThread.end(); ++it) {
        if (it->projectID == std::optional<QString>(projectID))
            it->projectTitle = title;
    }
    emit sessionChanged();
}

void ResultsSession::updateCatalogRowTitle(const QString& projectID, const QString& title, const QString& updatedAt)
{
    const auto row = std::find_if(m_catalog.m_projects.begin(), m_catalog.m_projects.end(),
                                  [&projectID](const ResultsProjectSummary& r) { return r.id == projectID; });
    if (row == m_catalog.m_projects.end())
        return;
    row->title = title;
    if (!updatedAt.isEmpty())
        row->updatedAt = updatedAt;
    sortCatalogByUpdatedAt(m_catalog.m_projects);
    refilterCatalogAfterRename();
    emit catalogChanged();
}

void ResultsSession::refilterCatalogAfterRename()
{
    const std::optional<QString> query = activeCatalogQuery();
    if (!query)
        return;
    const qsizetype before = m_catalog.m_projects.size();
    m_catalog.m_projects.removeIf(
        [&query](const ResultsProjectSummary& row) { return !resultsTitleMatchesQuery(row.title, *query); });
    const qsizetype dropped = before - m_catalog.m_projects.size();
    if (dropped == 0 || !m_catalog.m_totalCount)
        return;
    m_catalog.m_totalCount = std::max<qint64>(m_catalog.m_projects.size(), *m_catalog.m_totalCount - dropped);
}

void ResultsSession::fetchRenamedProject(BackendEndpoint* backend, const QString& projectID, const QString& title,
                                         const QString& updatedAt)
{
    std::unique_ptr<OwnedTask>& task = m_renamedProjectFetchTasks[projectID];
    if (!task)
        task = std::make_unique<OwnedTask>();
    const quint64 generation = m_catalog.m_generation;
    const BackendEndpointRef endpoint(backend);
    task->start([this, generation, endpoint, projectID, title, updatedAt](CancelToken token) -> QCoro::Task<> {
        if (generation != m_catalog.m_generation)
            co_return;
        QCoro::Task<std::optional<ResultsCommitClient::ProjectPayload>> fetching =
            ResultsCommitClient::fetchProject(token, endpoint.data(), projectID);
        const std::optional<ResultsCommitClient::ProjectPayload> payload = co_await token.task(std::move(fetching));
        if (!payload) {
            loadCatalog(endpoint.data(), false);
            co_return;
        }
        ResultsProjectSummary row;
        row.id = payload->project.id;
        row.threadID = payload->project.threadId.value_or(QString());
        row.title = title;
        row.latestRevision = payload->project.latestRevision.value_or(0);
        row.revisionCount = payload->project.revisionCount.value_or(0);
        row.updatedAt = !updatedAt.isEmpty() ? updatedAt : payload->project.updatedAt.value_or(QString());
        upsertCatalogRow(row);
    });
}

void ResultsSession::upsertCatalogRow(const ResultsProjectSummary& row)
{
    const std::optional<QString> query = activeCatalogQuery();
    if (query && !resultsTitleMatchesQuery(row.title, *query))
        return;
    const bool loaded = std::any_of(m_catalog.m_projects.cbegin(), m_catalog.m_projects.cend(),
                                    [&row](const ResultsProjectSummary& r) { return r.id == row.id; });
    if (loaded) {
        updateCatalogRowTitle(row.id, row.title, row.updatedAt);
        return;
    }
    m_catalog.m_projects.append(row);
    sortCatalogByUpdatedAt(m_catalog.m_projects);
    emit catalogChanged();
    emit sessionChanged();
}

QCoro::Task<bool> ResultsSession::deleteProject(CancelToken token, QString projectID, BackendEndpoint* backend)
{
    const QString project = projectID.trimmed();
    if (!isUUIDString(project))
        co_return false;
    const BackendEndpointRef endpoint(backend);
    QCoro::Task<bool> deleting = ResultsCommitClient::deleteProject(token, backend, project);
    const bool deleted = co_await token.task(std::move(deleting));
    if (!deleted)
        co_return false;
    forgetProjectMarks(project);
    QStringList threads;
    if (const std::optional<QString> thread = threadIDForProject(project)) {
        threads.append(*thread);
    } else {
        for (auto it = m_latestItemByThread.constBegin(); it != m_latestItemByThread.constEnd(); ++it) {
            if (it->projectID == std::optional<QString>(project))
                threads.append(it.key());
        }
    }
    for (const QString& thread : std::as_const(threads)) {
        m_latestItemByThread.remove(thread);
        m_lastKnownRevisionNumber.remove(thread);
        m_lastCommittedFenceHash.remove(thread);
    }
    if (m_viewingProjectID == std::optional<QString>(project))
        m_viewingProjectID.reset();
    if (viewedProjectID() == std::optional<QString>(project)) {
        m_revisionSummaries.clear();
        m_selectedRevisionNumber.reset();
        m_current.reset();
        clearRevisionHeader();
        m_commitState = ResultsCommitState::idle;
        returnToBoundConversation(endpoint.data());
    }
    loadCatalog(endpoint.data(), false);
    emit sessionChanged();
    co_return true;
}

QCoro::Task<bool> ResultsSession::deleteViewedProject(CancelToken token, BackendEndpoint* backend)
{
    std::optional<QString> project = viewedProjectID();
    if (!project && m_current)
        project = m_current->projectID;
    if (!project)
        co_return false;
    QCoro::Task<bool> deleting = deleteProject(token, *project, backend);
    const bool deleted = co_await token.task(std::move(deleting));
    co_return deleted;
}

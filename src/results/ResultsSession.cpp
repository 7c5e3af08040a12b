#include "results/ResultsSession.h"

#include "app/PythonBackend.h"
#include "chat/engine/ChatEventPayload.h"
#include "chat/engine/ChatMessage.h"

ResultsSession::ResultsSession(QObject* parent)
    : QObject(parent)
{
}

void ResultsSession::bindThread(const QString& threadID, PythonBackend* backend)
{
    Q_UNUSED(backend);
    const QString trimmed = threadID.trimmed();
    if (trimmed == m_boundThreadID)
        return;
    m_boundThreadID = trimmed;
    emit boundThreadChanged();
}

void ResultsSession::ingestThreadMessages(const QList<ChatMessage>& messages, const QString& threadID,
                                          PythonBackend* backend, const std::optional<QString>& conversationTitle)
{
    Q_UNUSED(messages);
    Q_UNUSED(backend);
    Q_UNUSED(conversationTitle);
    bindThread(threadID, backend);
}

ResultsSession::IngestOutcome ResultsSession::ingestDisplayItem(const DisplayWindowItem& item, const QString& threadID,
                                                                PythonBackend* backend,
                                                                const std::optional<QString>& selectedThreadID)
{
    IngestOutcome outcome;
    const QString thread = threadID.trimmed();
    if (!isValidResourceID(thread)) {
        outcome.refusedThread = true;
        return outcome;
    }
    if (selectedThreadID && !selectedThreadID->isEmpty() && *selectedThreadID == thread && thread != m_boundThreadID)
        bindThread(thread, backend);
    const bool committed = item.committedArtifactURL.has_value();
    const QString projectID = item.projectID.value_or(QString()).trimmed();
    if (committed && hasLatestCommittedRevision(thread, projectID, item.revisionNumber.value_or(0))) {
        outcome.duplicate = true;
        return outcome;
    }
    m_latestItemByThread.insert(thread, item);
    if (!committed || projectID.isEmpty())
        return outcome;
    outcome.newCommittedRevision = true;
    upsertCatalogProject(item, thread);
    const bool looking = isResultsWorkspaceForeground && thread == m_boundThreadID;
    if (!looking && !m_unseenProjectIDs.contains(projectID)) {
        m_unseenProjectIDs.insert(projectID);
        outcome.newlyMarkedUnseen = true;
        emit unseenChanged();
    } else if (!looking) {
        // A further revision of a project that is still unseen is news as well.
        outcome.newlyMarkedUnseen = true;
    }
    return outcome;
}

bool ResultsSession::hasLatestCommittedRevision(const QString& threadID, const QString& projectID, int revision) const
{
    if (threadID.isEmpty() || projectID.isEmpty() || revision <= 0)
        return false;
    const auto latest = m_latestItemByThread.constFind(threadID);
    if (latest == m_latestItemByThread.constEnd() || !latest->committedArtifactURL)
        return false;
    return latest->projectID.value_or(QString()).trimmed() == projectID && latest->revisionNumber == revision;
}

std::optional<DisplayWindowItem> ResultsSession::latestItem(const QString& threadID) const
{
    const auto found = m_latestItemByThread.constFind(threadID);
    if (found == m_latestItemByThread.constEnd())
        return std::nullopt;
    return *found;
}

void ResultsSession::loadCatalog(PythonBackend* backend, bool userVisible)
{
    Q_UNUSED(userVisible);
    ++m_catalogLoadCount;
    m_catalogError = (backend && backend->state().isReady()) ? QString() : QStringLiteral("Backend not ready.");
    emit catalogChanged();
}

void ResultsSession::openProject(const QString& projectID, PythonBackend* backend, std::optional<int> revision)
{
    Q_UNUSED(backend);
    Q_UNUSED(revision);
    const QString trimmed = projectID.trimmed();
    m_openedProjectID = trimmed;
    if (m_unseenProjectIDs.remove(trimmed))
        emit unseenChanged();
}

void ResultsSession::focusThread(const QString& threadID, bool switchedWorkspace, const std::optional<QString>& projectID)
{
    Q_UNUSED(switchedWorkspace);
    m_focusedThreadID = threadID.trimmed();
    if (projectID && !projectID->trimmed().isEmpty())
        m_openedProjectID = projectID->trimmed();
    emit focusRequested();
}

void ResultsSession::applyProjectRename(const QString& projectID, const QString& title, const QString& updatedAt,
                                        PythonBackend* backend)
{
    Q_UNUSED(backend);
    for (ResultsProjectSummary& project : m_catalogProjects) {
        if (project.id != projectID)
            continue;
        project.title = title;
        project.updatedAt = updatedAt;
        emit catalogChanged();
        return;
    }
    ResultsProjectSummary renamed;
    renamed.id = projectID;
    renamed.title = title;
    renamed.updatedAt = updatedAt;
    m_catalogProjects.prepend(renamed);
    emit catalogChanged();
}

void ResultsSession::upsertCatalogProject(const DisplayWindowItem& item, const QString& threadID)
{
    const QString projectID = item.projectID.value_or(QString()).trimmed();
    ResultsProjectSummary summary;
    summary.id = projectID;
    summary.threadID = threadID;
    summary.title = item.projectTitle.value_or(item.title);
    summary.latestRevision = item.revisionNumber.value_or(0);
    summary.revisionCount = item.revisionCount.value_or(summary.latestRevision);
    for (qsizetype i = 0; i < m_catalogProjects.size(); ++i) {
        if (m_catalogProjects.at(i).id == projectID) {
            m_catalogProjects.removeAt(i);
            break;
        }
    }
    m_catalogProjects.prepend(summary);
    emit catalogChanged();
}

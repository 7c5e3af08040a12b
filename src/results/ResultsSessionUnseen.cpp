#include "results/ResultsSession.h"

#include "chat/bubbles/ResultsCommitToolSummary.h"
#include "chat/engine/ChatEventPayload.h"
#include "chat/engine/MessagePayload.h"
#include "platform/UserDefaults.h"

#include <QDateTime>

#include <algorithm>
#include <limits>

namespace {

const QString kResultsUnseenMarksKey = QStringLiteral("kavo_results_last_seen_by_project_v2");

double resultsSecondsNow()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

} // namespace

bool ResultsSession::isProjectUnseen(const ResultsProjectSummary& row) const
{
    if (m_unseenProjectIDs.contains(row.id))
        return true;
    const QString thread = row.threadID.trimmed();
    if (!thread.isEmpty() && m_unseenThreadHints.contains(thread))
        return true;
    return m_boundPendingUnseenInline && boundProjectID() == std::optional<QString>(row.id);
}

std::optional<QString> ResultsSession::threadIDForProject(const QString& projectID) const
{
    for (const ResultsProjectSummary& row : m_catalog.m_projects) {
        if (row.id == projectID) {
            if (!row.threadID.trimmed().isEmpty())
                return row.threadID.trimmed();
            break;
        }
    }
    for (auto it = m_latestItemByThread.constBegin(); it != m_latestItemByThread.constEnd(); ++it) {
        if (it->projectID == std::optional<QString>(projectID) && !it.key().trimmed().isEmpty())
            return it.key().trimmed();
    }
    const auto bound = m_latestItemByThread.constFind(m_boundThreadID);
    const bool boundOwns = boundProjectID() == std::optional<QString>(projectID)
                           || (bound != m_latestItemByThread.constEnd() && bound->projectID == std::optional<QString>(projectID));
    if (boundOwns && !m_boundThreadID.trimmed().isEmpty())
        return m_boundThreadID.trimmed();
    return std::nullopt;
}

bool ResultsSession::projectBelongsToThread(const QString& projectID, const QString& threadID) const
{
    for (const ResultsProjectSummary& row : m_catalog.m_projects) {
        if (row.id == projectID) {
            if (row.threadID == threadID)
                return true;
            break;
        }
    }
    const auto latest = m_latestItemByThread.constFind(threadID);
    return latest != m_latestItemByThread.constEnd() && latest->projectID == std::optional<QString>(projectID);
}

std::optional<qint64> ResultsSession::latestKnownRevision(const QString& projectID) const
{
    const QString project = projectID.trimmed();
    if (project.isEmpty())
        return std::nullopt;
    for (const ResultsProjectSummary& row : m_catalog.m_projects) {
        if (row.id == project)
            return row.latestRevision;
    }
    if (viewedProjectID() == std::optional<QString>(project)) {
        if (m_revisionNumber)
            return m_revisionNumber;
        if (m_current && m_current->revisionNumber)
            return qint64(*m_current->revisionNumber);
    }
    const std::optional<QString> thread = threadIDForProject(project);
    if (!thread)
        return std::nullopt;
    const auto latest = m_latestItemByThread.constFind(*thread);
    if (latest == m_latestItemByThread.constEnd() || latest->projectID != std::optional<QString>(project)
        || !latest->revisionNumber)
        return std::nullopt;
    return qint64(*latest->revisionNumber);
}

std::optional<qint64> ResultsSession::revisionToMarkSeen(const QString& projectID) const
{
    const QString project = projectID.trimmed();
    if (project.isEmpty())
        return std::nullopt;
    if (viewedProjectID() != std::optional<QString>(project))
        return latestKnownRevision(project);
    if (!isViewingLatestRevision())
        return std::nullopt; // an older revision on screen marks nothing
    if (m_revisionNumber)
        return m_revisionNumber;
    if (m_selectedRevisionNumber)
        return m_selectedRevisionNumber;
    return latestKnownRevision(project);
}

bool ResultsSession::shouldFlagUnseen(const QString& projectID, const QString& threadID) const
{
    const QString project = projectID.trimmed();
    if (project.isEmpty() || threadID.trimmed().isEmpty())
        return false;
    if (!isResultsWorkspaceForeground || !isViewingLatestRevision())
        return true;
    const std::optional<QString> viewed = viewedProjectID();
    if (!viewed)
        return true;
    // The latest revision of the project in front is seen as it arrives.
    return *viewed != project;
}

bool ResultsSession::insertUnseen(const QString& projectID, const QString& threadID)
{
    const QString project = projectID.trimmed();
    const QString thread = threadID.trimmed();
    if (project.isEmpty())
        return false;
    const bool added = !m_unseenProjectIDs.contains(project);
    m_unseenProjectIDs.insert(project);
    if (!thread.isEmpty())
        m_unseenThreadHints.insert(thread);
    emit unseenChanged();
    return added;
}

bool ResultsSession::flagProjectUnseen(const QString& projectID, const QString& threadID)
{
    const QString project = projectID.trimmed();
    if (project.isEmpty() || !shouldFlagUnseen(project, threadID))
        return false;
    return insertUnseen(project, threadID);
}

bool ResultsSession::flagThreadUnseen(const QString& threadID)
{
    const QString thread = threadID.trimmed();
    if (thread.isEmpty())
        return false;
    for (const ResultsProjectSummary& row : m_catalog.m_projects) {
        if (row.threadID != thread)
            continue;
        if (!shouldFlagUnseen(row.id, thread))
            return false;
        flagProjectUnseen(row.id, thread);
        return true;
    }
    const auto latest = m_latestItemByThread.constFind(thread);
    if (latest != m_latestItemByThread.constEnd() && latest->projectID) {
        const QString project = *latest->projectID;
        if (!shouldFlagUnseen(project, thread))
            return false;
        flagProjectUnseen(project, thread);
        return true;
    }
    if (isResultsWorkspaceForeground && isViewingLatestRevision() && thread == m_boundThreadID)
        return false;
    m_unseenThreadHints.insert(thread);
    emit unseenChanged();
    return true;
}

void ResultsSession::scanCatalogForUnseen(const QList<ResultsProjectSummary>& rows)
{
    if (!m_lastSeenBaselineCompleted)
        return; // before the baseline every project would count as unseen
    for (const ResultsProjectSummary& row : rows) {
        if (!isUUIDString(row.id) || row.latestRevision < 1)
            continue;
        const auto mark = m_lastSeenMarks.revisions.constFind(row.id);
        if (mark != m_lastSeenMarks.revisions.constEnd() && *mark >= row.latestRevision)
            continue;
        if (mark == m_lastSeenMarks.revisions.constEnd() && isOlderThanKeptMarks(row))
            continue;
        const QString thread = row.threadID.trimmed();
        if (shouldFlagUnseen(row.id, thread))
            insertUnseen(row.id, thread);
    }
}

bool ResultsSession::isOlderThanKeptMarks(const ResultsProjectSummary& row) const
{
    if (m_lastSeenMarks.revisions.size() < kResultsLastSeenMarkLimit || m_lastSeenMarks.times.isEmpty())
        return false;
    const QDateTime updated = QDateTime::fromString(row.updatedAt, Qt::ISODateWithMs);
    if (!updated.isValid())
        return false;
    double oldest = std::numeric_limits<double>::max();
    for (const double at : m_lastSeenMarks.times)
        oldest = std::min(oldest, at);
    return double(updated.toMSecsSinceEpoch()) / 1000.0 <= oldest;
}

void ResultsSession::settleThreadHint(const QString& projectID)
{
    const QString project = projectID.trimmed();
    if (project.isEmpty())
        return;
    const QString thread = threadIDForProject(project).value_or(QString()).trimmed();
    if (thread.isEmpty())
        return;
    for (const QString& unseen : std::as_const(m_unseenProjectIDs)) {
        if (projectBelongsToThread(unseen, thread))
            return;
    }
    if (m_unseenThreadHints.remove(thread))
        emit unseenChanged();
}

void ResultsSession::markProjectSeen(const QString& projectID)
{
    const QString project = projectID.trimmed();
    if (project.isEmpty())
        return;
    if (m_unseenProjectIDs.remove(project))
        emit unseenChanged();
    settleThreadHint(project);
    const std::optional<QString> thread = threadIDForProject(project);
    if (thread && *thread == m_boundThreadID) {
        clearPendingInline(*thread);
        setBoundPendingUnseenInline(false);
    }
    markProjectAtRevisionToMark(project);
}

void ResultsSession::markProjectAtRevisionToMark(const QString& projectID)
{
    const std::optional<qint64> revision = revisionToMarkSeen(projectID);
    if (!revision)
        return;
    const auto mark = m_lastSeenMarks.revisions.constFind(projectID);
    if (mark != m_lastSeenMarks.revisions.constEnd() ? *revision < *mark : *revision < 0)
        return; // marks never go back
    setLastSeenMark(projectID, *revision, resultsSecondsNow());
    saveLastSeenMarks(projectID);
}

void ResultsSession::markThreadSeen(const QString& threadID)
{
    const QString thread = threadID.trimmed();
    if (thread.isEmpty())
        return;
    QStringList projects;
    const auto collect = [&projects](const QString& id) {
        const QString trimmed = id.trimmed();
        if (!trimmed.isEmpty() && !projects.contains(trimmed))
            projects.append(trimmed);
    };
    for (const ResultsProjectSummary& row : std::as_const(m_catalog.m_projects)) {
        if (row.threadID == thread)
            collect(row.id);
    }
    const auto latest = m_latestItemByThread.constFind(thread);
    if (latest != m_latestItemByThread.constEnd() && latest->projectID)
        collect(*latest->projectID);
    const std::optional<QString> bound = thread == m_boundThreadID ? boundProjectID() : std::nullopt;
    if (bound)
        collect(*bound);
    for (const QString& project : std::as_const(projects)) {
        m_unseenProjectIDs.remove(project);
        settleThreadHint(project);
    }
    m_unseenThreadHints.remove(thread);
    emit unseenChanged();
    if (thread == m_boundThreadID) {
        clearPendingInline(thread);
        setBoundPendingUnseenInline(false);
    }
    const QString toMark = bound && !bound->trimmed().isEmpty() ? bound->trimmed() : projects.value(0);
    if (!toMark.isEmpty())
        markProjectAtRevisionToMark(toMark);
}

void ResultsSession::markShownResultsSeen(const QString& threadID, const std::optional<QString>& projectID,
                                          bool broughtToFront)
{
    const QString thread = threadID.trimmed();
    if (thread.isEmpty())
        return;
    const QString project = projectID.value_or(QString()).trimmed();
    if (broughtToFront) {
        if (project.isEmpty())
            markThreadSeen(thread);
        else
            markProjectSeen(project);
        return;
    }
    if (!isViewingLatestRevision())
        return;
    const std::optional<QString> viewed = viewedProjectID();
    if (!project.isEmpty() && viewed == std::optional<QString>(project)) {
        markProjectSeen(project);
        return;
    }
    if (viewed && threadIDForProject(*viewed) == std::optional<QString>(thread))
        markProjectSeen(*viewed);
}

void ResultsSession::forgetProjectMarks(const QString& projectID)
{
    const QString project = projectID.trimmed();
    if (project.isEmpty())
        return;
    if (m_unseenProjectIDs.remove(project))
        emit unseenChanged();
    settleThreadHint(project);
    m_lastSeenMarks.times.remove(project);
    if (m_lastSeenMarks.revisions.remove(project))
        saveLastSeenMarks(std::nullopt);
    if (const std::optional<QString> thread = threadIDForProject(project)) {
        clearPendingInline(*thread);
        if (*thread == m_boundThreadID)
            setBoundPendingUnseenInline(false);
    }
}

void ResultsSession::setLastSeenMark(const QString& projectID, qint64 revision, double at)
{
    m_lastSeenMarks.revisions.insert(projectID, revision);
    m_lastSeenMarks.times.insert(projectID, at);
}

void ResultsSession::saveLastSeenMarks(const std::optional<QString>& keep)
{
    m_lastSeenMarks = normalizedLastSeenMarks(m_lastSeenMarks.revisions, m_lastSeenMarks.times, keep);
    m_userDefaults.setValue(kResultsUnseenMarksKey, encodeResultsLastSeenMarks(m_lastSeenMarks));
}

#include "results/ResultsSession.h"

#include "app/PythonBackend.h"
#include "chat/engine/ChatEventPayload.h"
#include "chat/engine/ChatMessage.h"
#include "platform/UserDefaults.h"

#include <algorithm>

namespace {

const QString kResultsBaselineKey = QStringLiteral("kavo_results_last_seen_baseline_v1");
const QString kResultsMigratedKey = QStringLiteral("kavo_results_last_seen_migrated_to_project_v1");
const QString kResultsLegacyThreadMarksKey = QStringLiteral("kavo_results_last_seen_revision_v1");
const QString kResultsMarksKey = QStringLiteral("kavo_results_last_seen_by_project_v2");
const QString kResultsFallbackMarksKey = QStringLiteral("kavo_results_last_seen_revision_by_project_v1");
const QString kResultsPendingInlineKey = QStringLiteral("kavo_results_pending_inline_by_thread_v1");

} // namespace

ResultsSession::ResultsSession(QObject* parent)
    : ResultsSession(UserDefaults::standard(), parent)
{
}

ResultsSession::ResultsSession(UserDefaults& defaults, QObject* parent)
    : QObject(parent), m_userDefaults(defaults)
{
    loadPersistedState();
}

void ResultsSession::loadPersistedState()
{
    m_lastSeenBaselineCompleted = m_userDefaults.boolValue(kResultsBaselineKey, false);
    m_lastSeenMigratedToProject = m_userDefaults.boolValue(kResultsMigratedKey, false);
    loadLastSeenMarks();
    const std::optional<QHash<QString, qint64>> legacy =
        decodeResultsIntegerMap(m_userDefaults.value(kResultsLegacyThreadMarksKey).toByteArray());
    m_legacyThreadLastSeen = legacy ? normalizedLegacyThreadMarks(*legacy) : QHash<QString, qint64>();
    const std::optional<QHash<QString, QString>> pending =
        decodeResultsTextMap(m_userDefaults.value(kResultsPendingInlineKey).toByteArray());
    m_pendingInlineFenceHashByThread = pending ? normalizedPendingInlineFenceHashes(*pending) : QHash<QString, QString>();
}

void ResultsSession::loadLastSeenMarks()
{
    // Loading writes nothing back: the normalised marks reach the store with the next save.
    if (m_userDefaults.contains(kResultsMarksKey)) {
        if (const auto marks = decodeResultsLastSeenMarks(m_userDefaults.value(kResultsMarksKey).toByteArray())) {
            QHash<QString, qint64> revisions;
            QHash<QString, double> times;
            for (auto it = marks->constBegin(); it != marks->constEnd(); ++it) {
                revisions.insert(it.key(), it.value().rev);
                times.insert(it.key(), it.value().at);
            }
            m_lastSeenMarks = normalizedLastSeenMarks(revisions, times, std::nullopt);
            return;
        }
    }
    if (m_userDefaults.contains(kResultsFallbackMarksKey)) {
        if (const auto revisions = decodeResultsIntegerMap(m_userDefaults.value(kResultsFallbackMarksKey).toByteArray())) {
            m_lastSeenMarks = normalizedLastSeenMarks(*revisions, {}, std::nullopt);
            return;
        }
    }
    m_lastSeenMarks = {};
}

void ResultsSession::savePendingInlineFenceHashes()
{
    m_userDefaults.setValue(kResultsPendingInlineKey, encodeResultsTextMap(m_pendingInlineFenceHashByThread));
}

std::optional<QString> ResultsSession::boundProjectID() const
{
    const auto latest = m_latestItemByThread.constFind(m_boundThreadID);
    if (latest != m_latestItemByThread.constEnd() && latest->projectID)
        return latest->projectID;
    for (const ResultsProjectSummary& project : m_catalog.m_projects) {
        if (project.threadID == m_boundThreadID)
            return project.id;
    }
    if (!m_viewingProjectID && m_current)
        return m_current->projectID;
    return std::nullopt;
}

bool ResultsSession::isViewingLatestRevision() const
{
    if (!m_selectedRevisionNumber)
        return true;
    std::optional<qint64> newest;
    if (!m_revisionSummaries.isEmpty()) {
        newest = std::max_element(m_revisionSummaries.constBegin(), m_revisionSummaries.constEnd(),
                                  [](const ResultsRevisionSummary& a, const ResultsRevisionSummary& b) {
                                      return a.number < b.number;
                                  })->number;
    } else if (m_revisionCount) {
        newest = m_revisionCount;
    } else if (!m_viewingProjectID) {
        const auto known = m_lastKnownRevisionNumber.constFind(m_boundThreadID);
        if (known != m_lastKnownRevisionNumber.constEnd()) {
            newest = *known;
        } else {
            const auto latest = m_latestItemByThread.constFind(m_boundThreadID);
            if (latest != m_latestItemByThread.constEnd() && latest->revisionNumber)
                newest = *latest->revisionNumber;
        }
    }
    return newest && *m_selectedRevisionNumber == *newest;
}

bool ResultsSession::isViewingForeignProject() const
{
    if (!m_viewingProjectID)
        return false;
    if (boundProjectID() == m_viewingProjectID)
        return false;
    for (const ResultsProjectSummary& project : m_catalog.m_projects) {
        if (project.id == *m_viewingProjectID)
            return project.threadID != m_boundThreadID;
    }
    return true;
}

void ResultsSession::setViewedRevisionState(const std::optional<qint64>& revisionCount,
                                            const QList<ResultsRevisionSummary>& summaries,
                                            const std::optional<qint64>& selectedRevisionNumber,
                                            const std::optional<QString>& viewingProjectID)
{
    m_revisionCount = revisionCount;
    m_revisionSummaries = summaries;
    m_selectedRevisionNumber = selectedRevisionNumber;
    m_viewingProjectID = viewingProjectID;
    emit sessionChanged();
}

void ResultsSession::setCurrent(const std::optional<DisplayWindowItem>& item)
{
    m_current = item;
    emit sessionChanged();
}

void ResultsSession::setLastKnownRevisionNumber(const QString& threadID, qint64 revision)
{
    m_lastKnownRevisionNumber.insert(threadID, revision);
}

void ResultsSession::setBoundPendingUnseenInline(bool pending)
{
    if (m_boundPendingUnseenInline == pending)
        return;
    m_boundPendingUnseenInline = pending;
    emit sessionChanged();
    emit unseenChanged();
}

void ResultsSession::setPendingInlineFenceHash(const QString& threadID, const std::optional<QString>& hash)
{
    if (hash)
        m_pendingInlineFenceHashByThread.insert(threadID, *hash);
    else
        m_pendingInlineFenceHashByThread.remove(threadID);
    savePendingInlineFenceHashes();
}

std::optional<DisplayWindowItem> ResultsSession::latestItem(const QString& threadID) const
{
    const auto found = m_latestItemByThread.constFind(threadID);
    if (found == m_latestItemByThread.constEnd())
        return std::nullopt;
    return *found;
}

void ResultsSession::focusThread(const QString& threadID, bool switchedWorkspace, const std::optional<QString>& projectID)
{
    Q_UNUSED(switchedWorkspace);
    m_focusedThreadID = threadID.trimmed();
    if (projectID && !projectID->trimmed().isEmpty())
        m_projectLoad.m_openedProjectID = projectID->trimmed();
    emit focusRequested();
}

#include "memory/MemoryInspectorViewModel.h"

#include "memory/LenientJSON.h"
#include "platform/UserDefaults.h"

#include <QTimeZone>

namespace {

// Seconds from 2001-01-01 00:00:00 UTC, the reference date the diagnostics pane reads.
double memoryInspectorReferenceSeconds(const QDateTime& moment)
{
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    return double(reference.msecsTo(moment)) / 1000.0;
}

} // namespace

QString MemoryInspectorViewModel::targetThread(const QString& tabThreadID, const QString& chatThreadID)
{
    return tabThreadID.isEmpty() ? chatThreadID : tabThreadID;
}

bool MemoryInspectorViewModel::accepts(const QString& eventThreadID, const QString& tabThreadID,
                                       const QString& chatThreadID, QString* active)
{
    *active = targetThread(tabThreadID, chatThreadID);
    return !active->isEmpty() && eventThreadID == *active;
}

void MemoryInspectorViewModel::stampLiveIngest(const char* key)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    m_lastIngestAt = now;
    UserDefaults::standard().setValue(QString::fromLatin1(key), memoryInspectorReferenceSeconds(now));
}

void MemoryInspectorViewModel::applyMemory(const MemoryTurnSummary& summary)
{
    m_lastInfluenceHeadline = summary.influenceHeadline;
    m_lastInfluenceNonTrivial = summary.hasNonTrivialInfluence();
}

void MemoryInspectorViewModel::applyKnowledge(const KnowledgeTurnSummary& summary)
{
    m_lastKnowledgeHeadline = summary.influenceHeadline;
    m_lastKnowledgeInfluenceNonTrivial = summary.hasNonTrivialInfluence();
    const KnowledgeTurnSummary::LibraryLink link = summary.libraryLink();
    m_lastKnowledgeLibrarySlug = link.slug;
    m_lastKnowledgeLibraryQuery = link.query;
}

void MemoryInspectorViewModel::applyVault(const VaultTurnSummary& summary)
{
    m_lastVaultHeadline = summary.influenceHeadline;
    m_lastVaultInfluenceNonTrivial = summary.hasNonTrivialInfluence();
    const VaultTurnSummary::DeepLinkTarget target = summary.deepLinkTarget();
    m_lastVaultDeepLinkNoteID = target.noteID;
    m_lastVaultDeepLinkProjectID = target.projectID;
    setLastVaultInjectedNotes(summary.parseInjectedNotes());
}

void MemoryInspectorViewModel::clearMemoryTurn()
{
    m_lastSummary.reset();
    m_lastDelta.reset();
    m_lastInfluenceHeadline.reset();
    m_lastInfluenceNonTrivial = false;
}

void MemoryInspectorViewModel::clearKnowledgeTurn()
{
    m_lastKnowledgeSummary.reset();
    m_lastKnowledgeDelta.reset();
    m_lastKnowledgeHeadline.reset();
    m_lastKnowledgeInfluenceNonTrivial = false;
    m_lastKnowledgeLibrarySlug.reset();
    m_lastKnowledgeLibraryQuery.reset();
}

void MemoryInspectorViewModel::clearVaultTurn()
{
    m_lastVaultHeadline.reset();
    m_lastVaultInfluenceNonTrivial = false;
    m_lastVaultDeepLinkNoteID.reset();
    m_lastVaultDeepLinkProjectID.reset();
    setLastVaultInjectedNotes({});
}

void MemoryInspectorViewModel::ingestMemorySummary(const std::optional<MemoryTurnSummary>& summary,
                                                   const QString& eventThreadID, const QString& tabThreadID,
                                                   const QString& chatThreadID)
{
    QString active;
    if (!accepts(eventThreadID, tabThreadID, chatThreadID, &active)) {
        if (!active.isEmpty() && !m_memoryThreadMismatch) {
            m_memoryThreadMismatch = true;
            emit influenceChanged();
        }
        return;
    }
    m_memoryThreadMismatch = false;
    if (!summary) {
        m_lastDelta.reset();
        m_lastInfluenceHeadline.reset();
        m_lastInfluenceNonTrivial = false;
    } else {
        const auto previous = m_previousSummaryByThread.constFind(active);
        std::optional<MemoryTurnSummary> before;
        if (previous != m_previousSummaryByThread.constEnd())
            before = *previous;
        m_lastDelta = MemoryTurnDelta::between(before, *summary);
        m_previousSummaryByThread.insert(active, *summary);
        applyMemory(*summary);
    }
    m_lastSummary = summary;
    m_lastIngestThreadID = active;
    ++m_ingestGeneration;
    stampLiveIngest(memoryLastSSEKey);
    emit influenceChanged();
}

void MemoryInspectorViewModel::ingestMemoryCaption(const std::optional<MemoryTurnSummary>& summary,
                                                   const QString& eventThreadID, const QString& tabThreadID,
                                                   const QString& chatThreadID)
{
    QString active;
    if (!accepts(eventThreadID, tabThreadID, chatThreadID, &active))
        return;
    if (!summary) {
        m_lastInfluenceHeadline.reset();
        m_lastInfluenceNonTrivial = false;
    } else {
        m_previousSummaryByThread.insert(active, *summary);
        m_lastIngestThreadID = active;
        applyMemory(*summary);
    }
    emit influenceChanged();
}

void MemoryInspectorViewModel::ingestKnowledgeSummary(const std::optional<KnowledgeTurnSummary>& summary,
                                                      const QString& eventThreadID, const QString& tabThreadID,
                                                      const QString& chatThreadID)
{
    QString active;
    if (!accepts(eventThreadID, tabThreadID, chatThreadID, &active)) {
        if (!active.isEmpty() && !m_knowledgeThreadMismatch) {
            m_knowledgeThreadMismatch = true;
            emit influenceChanged();
        }
        return;
    }
    m_knowledgeThreadMismatch = false;
    if (!summary) {
        m_lastKnowledgeDelta.reset();
        m_lastKnowledgeHeadline.reset();
        m_lastKnowledgeInfluenceNonTrivial = false;
        m_lastKnowledgeLibrarySlug.reset();
        m_lastKnowledgeLibraryQuery.reset();
    } else {
        const auto previous = m_previousKnowledgeSummaryByThread.constFind(active);
        std::optional<KnowledgeTurnSummary> before;
        if (previous != m_previousKnowledgeSummaryByThread.constEnd())
            before = *previous;
        m_lastKnowledgeDelta = KnowledgeTurnDelta::between(before, *summary);
        m_previousKnowledgeSummaryByThread.insert(active, *summary);
        applyKnowledge(*summary);
    }
    m_lastKnowledgeSummary = summary;
    m_lastIngestThreadID = active;
    ++m_knowledgeIngestGeneration;
    stampLiveIngest(knowledgeLastSSEKey);
    emit influenceChanged();
}

void MemoryInspectorViewModel::ingestKnowledgeCaption(const std::optional<KnowledgeTurnSummary>& summary,
                                                      const QString& eventThreadID, const QString& tabThreadID,
                                                      const QString& chatThreadID)
{
    QString active;
    if (!accepts(eventThreadID, tabThreadID, chatThreadID, &active))
        return;
    if (!summary) {
        m_lastKnowledgeHeadline.reset();
        m_lastKnowledgeInfluenceNonTrivial = false;
        m_lastKnowledgeLibrarySlug.reset();
        m_lastKnowledgeLibraryQuery.reset();
    } else {
        m_previousKnowledgeSummaryByThread.insert(active, *summary);
        m_lastIngestThreadID = active;
        applyKnowledge(*summary);
    }
    emit influenceChanged();
}

void MemoryInspectorViewModel::ingestVaultSummary(const std::optional<QJsonObject>& event, const QString& eventThreadID,
                                                  const QString& tabThreadID, const QString& chatThreadID)
{
    std::optional<VaultTurnSummary> summary;
    if (event)
        summary = VaultTurnSummary::parse(*event);
    ingestVaultSummary(summary, eventThreadID, tabThreadID, chatThreadID);
}

void MemoryInspectorViewModel::ingestVaultSummary(const std::optional<VaultTurnSummary>& summary,
                                                  const QString& eventThreadID, const QString& tabThreadID,
                                                  const QString& chatThreadID)
{
    QString active;
    if (!accepts(eventThreadID, tabThreadID, chatThreadID, &active))
        return;
    if (!summary) {
        clearVaultTurn();
    } else {
        m_previousVaultSummaryByThread.insert(active, *summary);
        m_lastIngestThreadID = active;
        applyVault(*summary);
    }
    emit influenceChanged();
}

void MemoryInspectorViewModel::ingestMemorySummary(const std::optional<QJsonObject>& event, const QString& eventThreadID,
                                                   const QString& tabThreadID, const QString& chatThreadID, bool)
{
    std::optional<MemoryTurnSummary> summary;
    if (event)
        summary = MemoryTurnSummary::parse(*event);
    ingestMemorySummary(summary, eventThreadID, tabThreadID, chatThreadID);
}

void MemoryInspectorViewModel::ingestMemorySummaryQuietly(const std::optional<QJsonObject>& event,
                                                          const QString& eventThreadID, const QString& tabThreadID,
                                                          const QString& chatThreadID)
{
    std::optional<MemoryTurnSummary> summary;
    if (event)
        summary = MemoryTurnSummary::parse(*event);
    ingestMemoryCaption(summary, eventThreadID, tabThreadID, chatThreadID);
}

void MemoryInspectorViewModel::ingestKnowledgeSummary(const std::optional<QJsonObject>& event,
                                                      const QString& eventThreadID, const QString& tabThreadID,
                                                      const QString& chatThreadID, bool)
{
    std::optional<KnowledgeTurnSummary> summary;
    if (event)
        summary = KnowledgeTurnSummary::parse(*event);
    ingestKnowledgeSummary(summary, eventThreadID, tabThreadID, chatThreadID);
}

void MemoryInspectorViewModel::ingestKnowledgeSummaryQuietly(const std::optional<QJsonObject>& event,
                                                             const QString& eventThreadID, const QString& tabThreadID,
                                                             const QString& chatThreadID)
{
    std::optional<KnowledgeTurnSummary> summary;
    if (event)
        summary = KnowledgeTurnSummary::parse(*event);
    ingestKnowledgeCaption(summary, eventThreadID, tabThreadID, chatThreadID);
}

void MemoryInspectorViewModel::restoreSnapshot(const QString& threadID, bool showFullSummaries)
{
    m_memoryThreadMismatch = false;
    m_knowledgeThreadMismatch = false;
    m_lastIngestAt.reset();
    m_lastDelta.reset();
    m_lastKnowledgeDelta.reset();
    if (threadID.isEmpty()) {
        m_lastIngestThreadID.clear();
        clearMemoryTurn();
        clearKnowledgeTurn();
        clearVaultTurn();
        emit influenceChanged();
        return;
    }
    m_lastIngestThreadID = threadID;
    const auto memory = m_previousSummaryByThread.constFind(threadID);
    if (memory != m_previousSummaryByThread.constEnd()) {
        applyMemory(*memory);
        m_lastSummary = showFullSummaries ? std::optional(*memory) : std::nullopt;
    } else {
        clearMemoryTurn();
    }
    const auto knowledge = m_previousKnowledgeSummaryByThread.constFind(threadID);
    if (knowledge != m_previousKnowledgeSummaryByThread.constEnd()) {
        applyKnowledge(*knowledge);
        m_lastKnowledgeSummary = showFullSummaries ? std::optional(*knowledge) : std::nullopt;
    } else {
        clearKnowledgeTurn();
    }
    const auto vault = m_previousVaultSummaryByThread.constFind(threadID);
    if (vault != m_previousVaultSummaryByThread.constEnd())
        applyVault(*vault);
    else
        clearVaultTurn();
    emit influenceChanged();
}

void MemoryInspectorViewModel::hideFullSummaries()
{
    m_lastSummary.reset();
    m_lastDelta.reset();
    m_lastKnowledgeSummary.reset();
    m_lastKnowledgeDelta.reset();
    m_memoryThreadMismatch = false;
    m_knowledgeThreadMismatch = false;
    emit influenceChanged();
}

void MemoryInspectorViewModel::clearCurrentTurn()
{
    clearMemoryTurn();
    clearKnowledgeTurn();
    clearVaultTurn();
    m_lastIngestAt.reset();
    m_memoryThreadMismatch = false;
    m_knowledgeThreadMismatch = false;
    emit influenceChanged();
}

void MemoryInspectorViewModel::reset()
{
    m_lastIngestThreadID.clear();
    m_previousSummaryByThread.clear();
    m_previousKnowledgeSummaryByThread.clear();
    m_previousVaultSummaryByThread.clear();
    UserDefaults::standard().remove(QString::fromLatin1(memoryLastSSEKey));
    UserDefaults::standard().remove(QString::fromLatin1(knowledgeLastSSEKey));
    clearCurrentTurn();
}

std::optional<MemoryTurnSummary> MemoryInspectorViewModel::memorySummaryForThread(const QString& threadID) const
{
    if (m_lastSummary && m_lastIngestThreadID == threadID)
        return m_lastSummary;
    const auto stored = m_previousSummaryByThread.constFind(threadID);
    if (stored == m_previousSummaryByThread.constEnd())
        return std::nullopt;
    return *stored;
}

void MemoryInspectorViewModel::setLastVaultInjectedNotes(const QList<VaultInjectedNote>& notes)
{
    if (m_lastVaultInjectedNotes == notes)
        return;
    m_lastVaultInjectedNotes = notes;
    emit lastVaultInjectedNotesChanged();
}

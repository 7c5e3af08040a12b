#pragma once

#include "chat/engine/VaultInjectedNote.h"
#include "memory/KnowledgeTurnSummary.h"
#include "memory/MemoryTurnSummary.h"
#include "memory/VaultTurnSummary.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// The main window's store of what influenced the latest reply: per kind (memory, knowledge,
// vault) the latest summary of the active conversation with its change chip, headline and
// non-trivial flag, kept per conversation so that switching tabs brings each one's state back.
// Live ingests (inspector on) also count generations and stamp times; quiet ones (inspector off)
// keep only the store, the headline and the flag. GUI thread only.
class MemoryInspectorViewModel : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* memoryLastSSEKey = "kavo_memory_inspector_last_sse_at";
    static constexpr const char* knowledgeLastSSEKey = "kavo_knowledge_inspector_last_sse_at";

    using QObject::QObject;

    // The active conversation: the tab's thread when not empty, else the chat's.
    static QString targetThread(const QString& tabThreadID, const QString& chatThreadID);

    void ingestMemorySummary(const std::optional<MemoryTurnSummary>& summary, const QString& eventThreadID,
                             const QString& tabThreadID, const QString& chatThreadID);
    void ingestMemoryCaption(const std::optional<MemoryTurnSummary>& summary, const QString& eventThreadID,
                             const QString& tabThreadID, const QString& chatThreadID);
    void ingestKnowledgeSummary(const std::optional<KnowledgeTurnSummary>& summary, const QString& eventThreadID,
                                const QString& tabThreadID, const QString& chatThreadID);
    void ingestKnowledgeCaption(const std::optional<KnowledgeTurnSummary>& summary, const QString& eventThreadID,
                                const QString& tabThreadID, const QString& chatThreadID);
    // Vault summaries take one path whatever the inspector setting.
    void ingestVaultSummary(const std::optional<VaultTurnSummary>& summary, const QString& eventThreadID,
                            const QString& tabThreadID, const QString& chatThreadID);
    // The event as the chat hands it over; a payload that is not a vault summary counts as none.
    void ingestVaultSummary(const std::optional<QJsonObject>& event, const QString& eventThreadID,
                            const QString& tabThreadID, const QString& chatThreadID);

    // The event payloads as the chat hands them over (an empty object stands for none).
    void ingestMemorySummary(const std::optional<QJsonObject>& event, const QString& eventThreadID,
                             const QString& tabThreadID, const QString& chatThreadID, bool inspectorShown);
    void ingestMemorySummaryQuietly(const std::optional<QJsonObject>& event, const QString& eventThreadID,
                                    const QString& tabThreadID, const QString& chatThreadID);
    void ingestKnowledgeSummary(const std::optional<QJsonObject>& event, const QString& eventThreadID,
                                const QString& tabThreadID, const QString& chatThreadID, bool inspectorShown);
    void ingestKnowledgeSummaryQuietly(const std::optional<QJsonObject>& event, const QString& eventThreadID,
                                       const QString& tabThreadID, const QString& chatThreadID);

    // Shows the stored state of `threadID` (empty clears everything shown).
    void restoreSnapshot(const QString& threadID, bool showFullSummaries);
    void hideFullSummaries();
    // A new reply is being prepared: the shown turn state empties; the per-thread store stays.
    void clearCurrentTurn();
    // The backend went away: everything but the generation counters.
    void reset();
    std::optional<MemoryTurnSummary> memorySummaryForThread(const QString& threadID) const;

    // Older names the main window still calls.
    void switchThread(const QString& threadID, bool showFullSummaries) { restoreSnapshot(threadID, showFullSummaries); }
    void clear() { clearCurrentTurn(); }
    std::optional<MemoryTurnSummary> memorySummary(const QString& threadID) const { return memorySummaryForThread(threadID); }

    const std::optional<MemoryTurnSummary>& lastSummary() const { return m_lastSummary; }
    bool memoryThreadMismatch() const { return m_memoryThreadMismatch; }
    bool knowledgeThreadMismatch() const { return m_knowledgeThreadMismatch; }
    qint64 ingestGeneration() const { return m_ingestGeneration; }
    const std::optional<QDateTime>& lastIngestAt() const { return m_lastIngestAt; }
    const std::optional<MemoryTurnDelta>& lastDelta() const { return m_lastDelta; }
    const std::optional<QString>& lastInfluenceHeadline() const { return m_lastInfluenceHeadline; }
    bool lastInfluenceNonTrivial() const { return m_lastInfluenceNonTrivial; }
    const std::optional<KnowledgeTurnSummary>& lastKnowledgeSummary() const { return m_lastKnowledgeSummary; }
    qint64 knowledgeIngestGeneration() const { return m_knowledgeIngestGeneration; }
    const std::optional<KnowledgeTurnDelta>& lastKnowledgeDelta() const { return m_lastKnowledgeDelta; }
    const std::optional<QString>& lastKnowledgeHeadline() const { return m_lastKnowledgeHeadline; }
    bool lastKnowledgeInfluenceNonTrivial() const { return m_lastKnowledgeInfluenceNonTrivial; }
    const std::optional<QString>& lastKnowledgeLibrarySlug() const { return m_lastKnowledgeLibrarySlug; }
    const std::optional<QString>& lastKnowledgeLibraryQuery() const { return m_lastKnowledgeLibraryQuery; }
    const std::optional<QString>& lastVaultHeadline() const { return m_lastVaultHeadline; }
    bool lastVaultInfluenceNonTrivial() const { return m_lastVaultInfluenceNonTrivial; }
    const std::optional<QString>& lastVaultDeepLinkNoteID() const { return m_lastVaultDeepLinkNoteID; }
    const std::optional<QString>& lastVaultDeepLinkProjectID() const { return m_lastVaultDeepLinkProjectID; }
    const QList<VaultInjectedNote>& lastVaultInjectedNotes() const { return m_lastVaultInjectedNotes; }
    void setLastVaultInjectedNotes(const QList<VaultInjectedNote>& notes);
    const QString& lastIngestThreadID() const { return m_lastIngestThreadID; }
    const QString& threadID() const { return m_lastIngestThreadID; }

signals:
    // Any of the shown state changed.
    void influenceChanged();
    void lastVaultInjectedNotesChanged();

private:
    // Whether the event belongs to the active thread (which `active` receives).
    static bool accepts(const QString& eventThreadID, const QString& tabThreadID, const QString& chatThreadID,
                        QString* active);
    void applyMemory(const MemoryTurnSummary& summary);
    void applyKnowledge(const KnowledgeTurnSummary& summary);
    void applyVault(const VaultTurnSummary& summary);
    void clearMemoryTurn();
    void clearKnowledgeTurn();
    void clearVaultTurn();
    void stampLiveIngest(const char* key);

    std::optional<MemoryTurnSummary> m_lastSummary;
    bool m_memoryThreadMismatch = false;
    bool m_knowledgeThreadMismatch = false;
    qint64 m_ingestGeneration = 0;
    std::optional<QDateTime> m_lastIngestAt;
    std::optional<MemoryTurnDelta> m_lastDelta;
    std::optional<QString> m_lastInfluenceHeadline;
    bool m_lastInfluenceNonTrivial = false;
    std::optional<KnowledgeTurnSummary> m_lastKnowledgeSummary;
    qint64 m_knowledgeIngestGeneration = 0;
    std::optional<KnowledgeTurnDelta> m_lastKnowledgeDelta;
    std::optional<QString> m_lastKnowledgeHeadline;
    bool m_lastKnowledgeInfluenceNonTrivial = false;
    std::optional<QString> m_lastKnowledgeLibrarySlug;
    std::optional<QString> m_lastKnowledgeLibraryQuery;
    std::optional<QString> m_lastVaultHeadline;
    bool m_lastVaultInfluenceNonTrivial = false;
    std::optional<QString> m_lastVaultDeepLinkNoteID;
    std::optional<QString> m_lastVaultDeepLinkProjectID;
    QList<VaultInjectedNote> m_lastVaultInjectedNotes;
    QHash<QString, MemoryTurnSummary> m_previousSummaryByThread;
    QHash<QString, KnowledgeTurnSummary> m_previousKnowledgeSummaryByThread;
    QHash<QString, VaultTurnSummary> m_previousVaultSummaryByThread;
    QString m_lastIngestThreadID;
};

#pragma once

#include "chat/bubbles/VaultInjectedNote.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// The memory files one agent turn referenced.
struct MemoryTurnSummary
{
    QString threadID;
    QStringList memoryPaths; // in the order the turn named them, possibly repeated

    bool operator==(const MemoryTurnSummary&) const = default;
    // The paths once each, first mention first.
    QStringList referencedMemoryPaths() const;
};

// The atlas tag of a memory file: its file name without the ".md" suffix; nothing for a path
// without a file name.
std::optional<QString> memoryAtlasTagForPath(const QString& path);

// Per-tab memory, knowledge and vault turn summaries (what influenced the last reply of the
// conversation on screen: a headline and a non-trivial flag per kind), and the vault notes
// injected into the last turn. The inspector's detail views are still placeholders.
class MemoryInspectorViewModel : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    const QString& threadID() const { return m_threadID; }
    bool turnInspectorShown() const { return m_turnInspectorShown; }

    // Shows the stored turn summaries of `threadID`.
    void switchThread(const QString& threadID, bool turnInspectorShown)
    {
        m_threadID = threadID;
        m_turnInspectorShown = turnInspectorShown;
        emit threadChanged();
    }

    // Clears every turn state (the backend went away).
    void reset()
    {
        m_threadID.clear();
        emit threadChanged();
    }

    const QList<VaultInjectedNote>& lastVaultInjectedNotes() const { return m_lastVaultInjectedNotes; }
    void setLastVaultInjectedNotes(const QList<VaultInjectedNote>& notes);

    // Keeps the summary as the last one; the one it replaces for the same thread stays as that
    // thread's previous summary.
    void recordMemorySummary(const MemoryTurnSummary& summary);
    // The last summary when it belongs to the thread, else the thread's previous one.
    std::optional<MemoryTurnSummary> memorySummary(const QString& threadID) const;

    bool lastInfluenceNonTrivial() const { return m_memory.nonTrivial; }
    const std::optional<QString>& lastInfluenceHeadline() const { return m_memory.headline; }
    bool lastKnowledgeInfluenceNonTrivial() const { return m_knowledge.nonTrivial; }
    const std::optional<QString>& lastKnowledgeHeadline() const { return m_knowledge.headline; }
    bool lastVaultInfluenceNonTrivial() const { return m_vault.nonTrivial; }
    const std::optional<QString>& lastVaultHeadline() const { return m_vault.headline; }
    // How many summaries went in through the full (inspector shown) path.
    int fullIngestCount() const { return m_fullIngests; }

    // The thread a summary is for: the tab's thread when not empty, else the chat's.
    static QString targetThread(const QString& tabThreadID, const QString& chatThreadID);

    void ingestMemorySummary(const std::optional<QJsonObject>& summary, const QString& eventThreadID,
                             const QString& tabThreadID, const QString& chatThreadID, bool inspectorShown);
    void ingestMemorySummaryQuietly(const std::optional<QJsonObject>& summary, const QString& eventThreadID,
                                    const QString& tabThreadID, const QString& chatThreadID);
    void ingestKnowledgeSummary(const std::optional<QJsonObject>& summary, const QString& eventThreadID,
                                const QString& tabThreadID, const QString& chatThreadID, bool inspectorShown);
    void ingestKnowledgeSummaryQuietly(const std::optional<QJsonObject>& summary, const QString& eventThreadID,
                                       const QString& tabThreadID, const QString& chatThreadID);
    void ingestVaultSummary(const std::optional<QJsonObject>& summary, const QString& eventThreadID,
                            const QString& tabThreadID, const QString& chatThreadID);
    // Clears the shown turn summaries.
    void clear();

signals:
    void threadChanged();
    void lastVaultInjectedNotesChanged();
    void influenceChanged();

private:
    QString m_threadID;
    bool m_turnInspectorShown = false;
    struct Influence
    {
        bool nonTrivial = false;
        std::optional<QString> headline;
    };
    bool ingest(Influence& influence, const std::optional<QJsonObject>& summary, const QString& eventThreadID,
                const QString& tabThreadID, const QString& chatThreadID);

    Influence m_memory;
    Influence m_knowledge;
    Influence m_vault;
    int m_fullIngests = 0;
    QList<VaultInjectedNote> m_lastVaultInjectedNotes;
    std::optional<MemoryTurnSummary> m_lastMemorySummary;
    QHash<QString, MemoryTurnSummary> m_previousMemorySummaries;
};

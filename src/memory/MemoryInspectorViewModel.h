#pragma once

#include "chat/bubbles/VaultInjectedNote.h"

#include <QHash>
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

// Per-tab memory and knowledge turn summaries, and the vault notes injected into the last turn.
// The inspector's views are still placeholders.
class MemoryInspectorViewModel : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    const QList<VaultInjectedNote>& lastVaultInjectedNotes() const { return m_lastVaultInjectedNotes; }
    void setLastVaultInjectedNotes(const QList<VaultInjectedNote>& notes);

    // Keeps the summary as the last one; the one it replaces for the same thread stays as that
    // thread's previous summary.
    void recordMemorySummary(const MemoryTurnSummary& summary);
    // The last summary when it belongs to the thread, else the thread's previous one.
    std::optional<MemoryTurnSummary> memorySummary(const QString& threadID) const;

signals:
    void lastVaultInjectedNotesChanged();

private:
    QList<VaultInjectedNote> m_lastVaultInjectedNotes;
    std::optional<MemoryTurnSummary> m_lastMemorySummary;
    QHash<QString, MemoryTurnSummary> m_previousMemorySummaries;
};

#include "memory/MemoryInspectorViewModel.h"

#include <QSet>

QStringList MemoryTurnSummary::referencedMemoryPaths() const
{
    QStringList paths;
    QSet<QString> seen;
    for (const QString& path : memoryPaths) {
        if (path.isEmpty() || seen.contains(path))
            continue;
        seen.insert(path);
        paths.append(path);
    }
    return paths;
}

std::optional<QString> memoryAtlasTagForPath(const QString& path)
{
    QString name = path.section(u'/', -1);
    if (name.endsWith(QLatin1String(".md"), Qt::CaseInsensitive))
        name.chop(3);
    if (name.trimmed().isEmpty())
        return std::nullopt;
    return name;
}

void MemoryInspectorViewModel::setLastVaultInjectedNotes(const QList<VaultInjectedNote>& notes)
{
    if (m_lastVaultInjectedNotes == notes)
        return;
    m_lastVaultInjectedNotes = notes;
    emit lastVaultInjectedNotesChanged();
}

void MemoryInspectorViewModel::recordMemorySummary(const MemoryTurnSummary& summary)
{
    if (m_lastMemorySummary)
        m_previousMemorySummaries.insert(m_lastMemorySummary->threadID, *m_lastMemorySummary);
    m_lastMemorySummary = summary;
}

std::optional<MemoryTurnSummary> MemoryInspectorViewModel::memorySummary(const QString& threadID) const
{
    if (m_lastMemorySummary && m_lastMemorySummary->threadID == threadID)
        return m_lastMemorySummary;
    const auto previous = m_previousMemorySummaries.constFind(threadID);
    if (previous == m_previousMemorySummaries.constEnd())
        return std::nullopt;
    return *previous;
}

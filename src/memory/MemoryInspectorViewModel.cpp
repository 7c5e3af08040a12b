#include "memory/MemoryInspectorViewModel.h"


#include <QJsonValue>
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

QString MemoryInspectorViewModel::targetThread(const QString& tabThreadID, const QString& chatThreadID)
{
    return tabThreadID.isEmpty() ? chatThreadID : tabThreadID;
}

bool MemoryInspectorViewModel::ingest(Influence& influence, const std::optional<QJsonObject>& summary,
                                      const QString& eventThreadID, const QString& tabThreadID,
                                      const QString& chatThreadID)
{
    const QString target = targetThread(tabThreadID, chatThreadID);
    // A summary of another conversation than the one on screen is ignored.
    if (target.isEmpty() || (!eventThreadID.isEmpty() && eventThreadID != target))
        return false;
    if (!summary) {
        influence = Influence{};
    } else {
        const QJsonValue headline = summary->value(QStringLiteral("headline"));
        influence.headline = headline.isString() ? std::optional(headline.toString()) : std::nullopt;
        influence.nonTrivial = summary->value(QStringLiteral("non_trivial")).toBool();
    }
    emit influenceChanged();
    return true;
}

void MemoryInspectorViewModel::ingestMemorySummary(const std::optional<QJsonObject>& summary, const QString& eventThreadID,
                                                   const QString& tabThreadID, const QString& chatThreadID, bool)
{
    if (ingest(m_memory, summary, eventThreadID, tabThreadID, chatThreadID))
        ++m_fullIngests;
}

void MemoryInspectorViewModel::ingestMemorySummaryQuietly(const std::optional<QJsonObject>& summary,
                                                          const QString& eventThreadID, const QString& tabThreadID,
                                                          const QString& chatThreadID)
{
    ingest(m_memory, summary, eventThreadID, tabThreadID, chatThreadID);
}

void MemoryInspectorViewModel::ingestKnowledgeSummary(const std::optional<QJsonObject>& summary,
                                                      const QString& eventThreadID, const QString& tabThreadID,
                                                      const QString& chatThreadID, bool)
{
    if (ingest(m_knowledge, summary, eventThreadID, tabThreadID, chatThreadID))
        ++m_fullIngests;
}

void MemoryInspectorViewModel::ingestKnowledgeSummaryQuietly(const std::optional<QJsonObject>& summary,
                                                             const QString& eventThreadID, const QString& tabThreadID,
                                                             const QString& chatThreadID)
{
    ingest(m_knowledge, summary, eventThreadID, tabThreadID, chatThreadID);
}

void MemoryInspectorViewModel::ingestVaultSummary(const std::optional<QJsonObject>& summary, const QString& eventThreadID,
                                                  const QString& tabThreadID, const QString& chatThreadID)
{
    ingest(m_vault, summary, eventThreadID, tabThreadID, chatThreadID);
}

void MemoryInspectorViewModel::clear()
{
    m_memory = Influence{};
    m_knowledge = Influence{};
    m_vault = Influence{};
    emit influenceChanged();
}

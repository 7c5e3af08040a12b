#include "chat/bubbles/VaultCitations.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

size_t qHash(const VaultCitation& citation, size_t seed) noexcept
{
    return qHashMulti(seed, citation.id, citation.title, citation.noteID, citation.projectID);
}

QList<VaultCitation> parseVaultCitations(const QString& text, const QList<VaultInjectedNote>& injectedNotes, int limit)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || limit <= 0)
        return {};
    QHash<QString, VaultInjectedNote> byTitle;
    for (const VaultInjectedNote& note : injectedNotes) {
        const QString key = note.title.trimmed().toLower();
        if (!key.isEmpty())
            byTitle.insert(key, note);
    }
    static const QRegularExpression citationPattern(QStringLiteral("\\[\\[([^\\]]+)\\]\\]"));
    QList<VaultCitation> citations;
    QSet<QString> seen;
    for (auto it = citationPattern.globalMatch(trimmed); it.hasNext();) {
        const QString inner = it.next().captured(1).trimmed();
        if (inner.isEmpty())
            continue;
        const QString key = inner.section(QLatin1Char('|'), 0, 0).trimmed().toLower();
        if (key.isEmpty() || seen.contains(key))
            continue;
        const auto note = byTitle.constFind(key);
        if (note == byTitle.constEnd())
            continue;
        seen.insert(key);
        citations.append(VaultCitation{note->noteID + QLatin1Char('|') + key, note->title, note->noteID, note->projectID});
        if (citations.size() >= limit)
            break;
    }
    return citations;
}

#include "knowledge/KnowledgeReaderFind.h"

QList<KnowledgeReaderFindMatch> findReaderMatches(const QString& visibleText, const QString& query)
{
    const QString needle = query.trimmed();
    QList<KnowledgeReaderFindMatch> matches;
    if (needle.size() < 2)
        return matches;
    qsizetype from = 0;
    while (true) {
        const qsizetype at = visibleText.indexOf(needle, from, Qt::CaseInsensitive);
        if (at < 0)
            break;
        matches.append(KnowledgeReaderFindMatch{KnowledgeCharacterRange{at, at + needle.size()}});
        from = at + needle.size();
    }
    return matches;
}

std::optional<qsizetype> nextReaderFindIndex(std::optional<qsizetype> current, qsizetype count, bool forward)
{
    if (count <= 0)
        return std::nullopt;
    if (!current)
        return forward ? 0 : count - 1;
    if (forward)
        return (*current + 1) % count;
    return (*current + count - 1) % count;
}

#include "knowledge/KnowledgeReaderFind.h"

#include <algorithm>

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

namespace {

// Below the combining marks, folding a unit gives one unit; past them it may not.
constexpr char16_t kReaderFindFirstComposingUnit = 0x0300;

bool foldsUnitForUnit(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c.unicode() < kReaderFindFirstComposingUnit; });
}

} // namespace

std::optional<QString> readerFindFoldedText(const QString& visibleText)
{
    if (!foldsUnitForUnit(visibleText))
        return std::nullopt;
    QString folded = visibleText.toCaseFolded();
    if (folded.size() != visibleText.size())
        return std::nullopt;
    return folded;
}

QList<KnowledgeReaderFindMatch> findReaderMatches(const QString& visibleText, const std::optional<QString>& foldedText,
                                                  const QString& query)
{
    const QString needle = query.trimmed();
    if (!foldedText || foldedText->size() != visibleText.size() || needle.size() < 2 || !foldsUnitForUnit(needle))
        return findReaderMatches(visibleText, query);
    const QString foldedNeedle = needle.toCaseFolded();
    if (foldedNeedle.size() != needle.size())
        return findReaderMatches(visibleText, query);
    // Folding both sides unit for unit is what the case-insensitive search compares.
    QList<KnowledgeReaderFindMatch> matches;
    qsizetype from = 0;
    while (true) {
        const qsizetype at = foldedText->indexOf(foldedNeedle, from, Qt::CaseSensitive);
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

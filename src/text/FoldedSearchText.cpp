#include "text/FoldedSearchText.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <optional>

namespace {

// Below the combining diacritics nothing composes or decomposes, and case folding keeps one unit.
constexpr char16_t kFirstComposingUnit = 0x0300;

} // namespace

FoldedSearchText::FoldedSearchText(const QString& text)
{
    const qsizetype length = text.size();
    // The common case: nothing composes, so folding keeps every unit where it was and the map
    // is the identity.
    const bool simpleText = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < kFirstComposingUnit; });
    if (simpleText) {
        QString folded = text.toCaseFolded();
        if (folded.size() == length) {
            m_folded = std::move(folded);
            m_identity = true;
            return;
        }
    }
    m_folded.reserve(length);
    m_sourceStart.reserve(length);
    m_sourceEnd.reserve(length);
    std::optional<QTextBoundaryFinder> clusters;
    qsizetype i = 0;
    while (i < length) {
        const char16_t unit = text.at(i).unicode();
        const bool simple = unit < kFirstComposingUnit && (i + 1 == length || text.at(i + 1).unicode() < kFirstComposingUnit);
        if (simple) {
            m_folded.append(QChar(unit).toCaseFolded());
            m_sourceStart.append(int(i));
            m_sourceEnd.append(int(i + 1));
            ++i;
            continue;
        }
        if (!clusters)
            clusters.emplace(QTextBoundaryFinder::Grapheme, text);
        clusters->setPosition(i);
        qsizetype next = clusters->toNextBoundary();
        if (next <= i)
            next = length;
        appendCluster(text, i, next);
        i = next;
    }
}

void FoldedSearchText::appendCluster(const QString& text, qsizetype start, qsizetype end)
{
    const QString folded =
        text.mid(start, end - start).normalized(QString::NormalizationForm_C).toCaseFolded().normalized(QString::NormalizationForm_C);
    m_folded.append(folded);
    for (qsizetype k = 0; k < folded.size(); ++k) {
        m_sourceStart.append(int(start));
        m_sourceEnd.append(int(end));
    }
}

bool FoldedSearchText::startsCluster(qsizetype foldedIndex) const
{
    return m_identity || foldedIndex == 0 || foldedIndex >= m_folded.size()
           || m_sourceStart.at(foldedIndex) != m_sourceStart.at(foldedIndex - 1);
}

QList<std::pair<qsizetype, qsizetype>> FoldedSearchText::occurrences(const QString& needle) const
{
    QList<std::pair<qsizetype, qsizetype>> found;
    if (needle.isEmpty() || m_folded.isEmpty())
        return found;
    qsizetype from = 0;
    while (from < m_folded.size()) {
        const qsizetype at = m_folded.indexOf(needle, from, Qt::CaseSensitive);
        if (at < 0)
            break;
        const qsizetype end = at + needle.size();
        // A match must cover whole characters: "e" never finds the "e" of "e" + accent.
        if (!startsCluster(at) || !startsCluster(end)) {
            from = at + 1;
            continue;
        }
        if (m_identity) {
            found.append({at, needle.size()});
        } else {
            const qsizetype location = m_sourceStart.at(at);
            found.append({location, m_sourceEnd.at(end - 1) - location});
        }
        from = end;
    }
    return found;
}

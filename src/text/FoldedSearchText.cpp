#include "text/FoldedSearchText.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

// Below the combining diacritics nothing composes or decomposes, and case folding keeps one unit.
constexpr char16_t kFirstComposingUnit = 0x0300;

// Whether every folding starts a character at `at`: a unit that cannot join a character before
// it, after one that cannot reach past it, is folded on its own either way.
bool foldedSearchCutIsSafe(const QString& text, qsizetype at)
{
    if (at <= 0 || at >= text.size())
        return true;
    return text.at(at - 1).unicode() < kFirstComposingUnit && text.at(at).unicode() < kFirstComposingUnit;
}

// Length of the common start of two texts; blocks first, so a long text is compared at memory speed.
qsizetype foldedSearchCommonPrefix(const QChar* a, const QChar* b, qsizetype length)
{
    constexpr qsizetype kBlock = 2048;
    qsizetype at = 0;
    while (at + kBlock <= length && std::memcmp(a + at, b + at, kBlock * sizeof(QChar)) == 0)
        at += kBlock;
    while (at < length && a[at] == b[at])
        ++at;
    return at;
}

// Length of the common end of two texts, at most `limit` units.
qsizetype foldedSearchCommonSuffix(const QChar* aEnd, const QChar* bEnd, qsizetype limit)
{
    constexpr qsizetype kBlock = 2048;
    qsizetype at = 0;
    while (at + kBlock <= limit
           && std::memcmp(aEnd - at - kBlock, bEnd - at - kBlock, kBlock * sizeof(QChar)) == 0)
        at += kBlock;
    while (at < limit && aEnd[-at - 1] == bEnd[-at - 1])
        ++at;
    return at;
}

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
    qsizetype from = 0;
    while (const std::optional<std::pair<qsizetype, qsizetype>> next = nextOccurrence(needle, from))
        found.append(*next);
    return found;
}

std::optional<std::pair<qsizetype, qsizetype>> FoldedSearchText::nextOccurrence(const QString& needle, qsizetype& from) const
{
    if (needle.isEmpty() || m_folded.isEmpty())
        return std::nullopt;
    while (from < m_folded.size()) {
        const qsizetype at = m_folded.indexOf(needle, from, Qt::CaseSensitive);
        if (at < 0) {
            from = m_folded.size();
            return std::nullopt;
        }
        const qsizetype end = at + needle.size();
        // A match must cover whole characters: "e" never finds the "e" of "e" + accent.
        if (!startsCluster(at) || !startsCluster(end)) {
            from = at + 1;
            continue;
        }
        from = end;
        if (m_identity)
            return std::pair{at, needle.size()};
        const qsizetype location = m_sourceStart.at(at);
        return std::pair{location, m_sourceEnd.at(end - 1) - location};
    }
    return std::nullopt;
}

qsizetype FoldedSearchText::foldedIndexOf(qsizetype sourceIndex) const
{
    if (m_identity)
        return sourceIndex;
    return std::lower_bound(m_sourceStart.cbegin(), m_sourceStart.cend(), int(sourceIndex)) - m_sourceStart.cbegin();
}

FoldedSearchText::Change FoldedSearchText::update(const QString& previous, const QString& text)
{
    const qsizetype oldLength = previous.size();
    const qsizetype newLength = text.size();
    const qsizetype shorter = std::min(oldLength, newLength);
    const qsizetype prefix = foldedSearchCommonPrefix(previous.constData(), text.constData(), shorter);
    if (prefix == oldLength && prefix == newLength)
        return {prefix, prefix, prefix};
    const qsizetype suffix =
        foldedSearchCommonSuffix(previous.constData() + oldLength, text.constData() + newLength, shorter - prefix);
    // Widened to where both texts surely start a character, so the folding around it stays valid.
    qsizetype start = prefix;
    while (start > 0 && !(foldedSearchCutIsSafe(previous, start) && foldedSearchCutIsSafe(text, start)))
        --start;
    qsizetype oldEnd = oldLength - suffix;
    qsizetype newEnd = newLength - suffix;
    while (oldEnd < oldLength && !(foldedSearchCutIsSafe(previous, oldEnd) && foldedSearchCutIsSafe(text, newEnd))) {
        ++oldEnd;
        ++newEnd;
    }
    const FoldedSearchText middle(text.mid(start, newEnd - start));
    const Change change{start, oldEnd, newEnd};
    if (m_identity && middle.m_identity) {
        m_folded.replace(start, oldEnd - start, middle.m_folded);
        return change;
    }
    if (m_identity) {
        // The first character that folds to another length: from now on the map is kept.
        m_identity = false;
        m_sourceStart.resize(m_folded.size());
        m_sourceEnd.resize(m_folded.size());
        for (qsizetype i = 0; i < m_folded.size(); ++i) {
            m_sourceStart[i] = int(i);
            m_sourceEnd[i] = int(i + 1);
        }
    }
    const qsizetype foldedStart = foldedIndexOf(start);
    const qsizetype foldedEnd = foldedIndexOf(oldEnd);
    const qsizetype count = middle.m_folded.size();
    const int shift = int(newLength - oldLength);
    for (qsizetype i = foldedEnd; i < m_sourceStart.size(); ++i) {
        m_sourceStart[i] += shift;
        m_sourceEnd[i] += shift;
    }
    m_folded.replace(foldedStart, foldedEnd - foldedStart, middle.m_folded);
    m_sourceStart.remove(foldedStart, foldedEnd - foldedStart);
    m_sourceEnd.remove(foldedStart, foldedEnd - foldedStart);
    m_sourceStart.insert(foldedStart, count, 0);
    m_sourceEnd.insert(foldedStart, count, 0);
    for (qsizetype k = 0; k < count; ++k) {
        m_sourceStart[foldedStart + k] = int(start + (middle.m_identity ? k : middle.m_sourceStart.at(k)));
        m_sourceEnd[foldedStart + k] = int(start + (middle.m_identity ? k + 1 : middle.m_sourceEnd.at(k)));
    }
    return change;
}

#include "vault/VaultEditorFindModel.h"

#include "text/FoldedSearchText.h"
#include "text/GraphemeText.h"

#include <QTimer>

#include <algorithm>

VaultEditorFindModel::VaultEditorFindModel(QObject* parent)
    : QObject(parent)
{
}

void VaultEditorFindModel::setVisible(bool visible)
{
    if (m_visible == visible)
        return;
    m_visible = visible;
    if (!visible)
        dropFoldedText();
    emit visibleChanged(visible);
}

QList<VaultEditorFindMatch> VaultEditorFindModel::findMatches(const QString& text, const QString& query)
{
    const QString q = query.trimmed();
    if (GraphemeText::countUpTo(q, 2) < 2 || text.isEmpty())
        return {};
    const QString needle = FoldedSearchText(q).folded();
    QList<VaultEditorFindMatch> matches;
    for (const auto& [location, length] : FoldedSearchText(text).occurrences(needle))
        matches.append(VaultEditorFindMatch{MarkdownTextRange{location, length}});
    return matches;
}

QList<VaultEditorFindMatch> VaultEditorFindModel::matchesInEditorText(const QString& text)
{
    if (!m_visible) {
        dropFoldedText();
        return findMatches(text, m_query);
    }
    if (text.isEmpty()) {
        dropFoldedText();
        return {};
    }
    const QString needle = FoldedSearchText(m_query.trimmed()).folded();
    const bool sameNeedle = m_foldedText && needle == m_foldedNeedle;
    std::optional<FoldedSearchText::Change> change;
    if (!m_foldedText) {
        m_foldedText.emplace(text);
    } else if (!text.isSharedWith(m_foldedSource)) {
        change = m_foldedText->update(m_foldedSource, text);
    } else if (sameNeedle) {
        return m_foldedMatches;
    }
    m_foldedSource = text;

    // After an edit, the matches that end before it stay, and from the first one past it that
    // the old text had too, the rest are the old ones moved by the edit.
    const bool incremental = sameNeedle && change;
    const QList<VaultEditorFindMatch> old = incremental ? m_foldedMatches : QList<VaultEditorFindMatch>();
    QList<VaultEditorFindMatch> matches;
    qsizetype from = 0;
    qsizetype shift = 0;
    if (incremental) {
        const auto affected = std::partition_point(old.cbegin(), old.cend(), [&change](const VaultEditorFindMatch& m) {
            return m.range.end() <= change->start;
        });
        matches = QList<VaultEditorFindMatch>(old.cbegin(), affected);
        if (!matches.isEmpty())
            from = m_foldedText->foldedIndexOf(matches.last().range.end());
        shift = change->newEnd - change->oldEnd;
    }
    while (const std::optional<std::pair<qsizetype, qsizetype>> found = m_foldedText->nextOccurrence(needle, from)) {
        const auto [location, length] = *found;
        if (incremental && location >= change->newEnd) {
            const qsizetype oldLocation = location - shift;
            auto same = std::lower_bound(old.cbegin(), old.cend(), oldLocation, [](const VaultEditorFindMatch& m, qsizetype at) {
                return m.range.location < at;
            });
            if (same != old.cend() && same->range.location == oldLocation && same->range.length == length) {
                matches.reserve(matches.size() + (old.cend() - same));
                for (; same != old.cend(); ++same)
                    matches.append(VaultEditorFindMatch{MarkdownTextRange{same->range.location + shift, same->range.length}});
                break;
            }
        }
        matches.append(VaultEditorFindMatch{MarkdownTextRange{location, length}});
    }
    m_foldedNeedle = needle;
    m_foldedMatches = matches;
    return matches;
}

void VaultEditorFindModel::dropFoldedText()
{
    m_foldedText.reset();
    m_foldedSource.clear();
    m_foldedNeedle.clear();
    m_foldedMatches.clear();
}

VaultEditorFindModel::Computed VaultEditorFindModel::computeMatches(const QString& text)
{
    m_normalizedQuery = m_query.trimmed();
    Computed result;
    if (GraphemeText::countUpTo(m_normalizedQuery, 2) < 2)
        return result;
    result.matches = matchesInEditorText(text);
    if (result.matches.isEmpty())
        return result;
    const int n = int(result.matches.size());
    const int index = (m_activeIndex && *m_activeIndex < n) ? *m_activeIndex : 0;
    result.activeIndex = index;
    for (const VaultEditorFindMatch& match : result.matches)
        result.highlightRanges.append(match.range);
    result.activeRange = result.matches.at(index).range;
    return result;
}

void VaultEditorFindModel::setQuery(const QString& query, const QString& text)
{
    if (m_query != query) {
        m_query = query;
        emit queryChanged(query);
    }
    const Computed computed = computeMatches(text);
    publish(computed.matches, computed.activeIndex);
}

void VaultEditorFindModel::advance(bool forward)
{
    const int n = int(m_matches.size());
    if (n == 0)
        return;
    int next = 0;
    if (m_activeIndex && *m_activeIndex < n)
        next = forward ? (*m_activeIndex + 1) % n : (*m_activeIndex + n - 1) % n;
    m_activeIndex = next;
    emit activeIndexChanged();
}

void VaultEditorFindModel::applyComputedMatches(const QList<VaultEditorFindMatch>& matches, std::optional<int> activeIndex)
{
    if (matches == m_matches && activeIndex == m_activeIndex)
        return;
    QTimer::singleShot(0, this, [this, matches, activeIndex] { publish(matches, activeIndex); });
}

void VaultEditorFindModel::reset()
{
    setVisible(false);
    m_normalizedQuery.clear();
    if (!m_query.isEmpty()) {
        m_query.clear();
        emit queryChanged(m_query);
    }
    publish({}, std::nullopt);
}

void VaultEditorFindModel::publish(const QList<VaultEditorFindMatch>& matches, std::optional<int> activeIndex)
{
    if (m_matches != matches) {
        m_matches = matches;
        emit matchesChanged();
    }
    if (m_activeIndex != activeIndex) {
        m_activeIndex = activeIndex;
        emit activeIndexChanged();
    }
}

QString VaultEditorFindModel::countLabel() const
{
    if (m_matches.isEmpty())
        return {};
    return QString::number(m_activeIndex.value_or(0) + 1) + QStringLiteral(" of ") + QString::number(m_matches.size());
}

QList<MarkdownTextRange> VaultEditorFindModel::highlightRanges() const
{
    QList<MarkdownTextRange> ranges;
    ranges.reserve(m_matches.size());
    for (const VaultEditorFindMatch& match : m_matches)
        ranges.append(match.range);
    return ranges;
}

std::optional<MarkdownTextRange> VaultEditorFindModel::activeMatchRange() const
{
    if (!m_activeIndex || *m_activeIndex < 0 || *m_activeIndex >= m_matches.size())
        return std::nullopt;
    return m_matches.at(*m_activeIndex).range;
}

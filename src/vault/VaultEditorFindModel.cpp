#include "vault/VaultEditorFindModel.h"

#include "text/FoldedSearchText.h"
#include "text/GraphemeText.h"

#include <QTimer>

VaultEditorFindModel::VaultEditorFindModel(QObject* parent)
    : QObject(parent)
{
}

void VaultEditorFindModel::setVisible(bool visible)
{
    if (m_visible == visible)
        return;
    m_visible = visible;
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

VaultEditorFindModel::Computed VaultEditorFindModel::computeMatches(const QString& text)
{
    m_normalizedQuery = m_query.trimmed();
    Computed result;
    if (GraphemeText::countUpTo(m_normalizedQuery, 2) < 2)
        return result;
    result.matches = findMatches(text, m_query);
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

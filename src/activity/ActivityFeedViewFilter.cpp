#include "activity/ActivityFeedView.h"

#include "activity/ActivityFeedRow.h"
#include "activity/ActivitySources.h"
#include "activity/ActivityViewModel.h"

#include <algorithm>

#include <QLineEdit>

namespace {

const QStringList& feedHiddenAgentStates()
{
    static const QStringList states{QStringLiteral("started"), QStringLiteral("progress"), QStringLiteral("info"),
                                    QStringLiteral("heartbeat")};
    return states;
}

} // namespace


// --- derived lists -------------------------------------------------------------------------------------

QList<ActivityItem> ActivityFeedView::feedItems() const
{
    if (!m_viewModel)
        return {};
    const QList<ActivityItem>& recent = m_viewModel->recentItems();
    if (m_selectedThreadID.isEmpty())
        return recent;
    QList<ActivityItem> items;
    items.reserve(recent.size());
    for (const ActivityItem& item : recent) {
        const bool ownProgress = item.source.toLower() == QLatin1String("agent") && item.threadID == m_selectedThreadID
                                 && feedHiddenAgentStates().contains(item.state.toLower());
        if (!ownProgress)
            items.append(item);
    }
    return items;
}

QList<ActivityItem> ActivityFeedView::visibleItems() const
{
    QList<ActivityItem> items = feedItems();
    items.removeIf([this](const ActivityItem& item) { return !matchesFilters(item); });
    return items;
}

QStringList ActivityFeedView::availableSources() const
{
    QSet<QString> labels;
    for (const ActivityItem& item : feedItems())
        labels.insert(sourceLabel(item.source));
    QStringList sorted(labels.cbegin(), labels.cend());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

bool ActivityFeedView::matchesFilters(const ActivityItem& item) const
{
    return searchMatches(ActivityFeedRow::searchTextOf(item));
}

bool ActivityFeedView::rowMatchesFilters(const ActivityFeedRow* row) const
{
    return searchMatches(row->searchText());
}

bool ActivityFeedView::searchMatches(const ActivityFeedRow::SearchText& text) const
{
    if (m_sourceQuery && text.source != *m_sourceQuery)
        return false;
    if (m_filterQuery.isEmpty())
        return true;
    return text.summary.contains(m_filterQuery) || text.runID.contains(m_filterQuery) || text.tags.contains(m_filterQuery)
           || text.metaValues.contains(m_filterQuery);
}

QString ActivityFeedView::capitalizedWords(const QString& text)
{
    QString result = text.toLower();
    bool atWordStart = true;
    for (QChar& character : result) {
        if (character.isSpace()) {
            atWordStart = true;
        } else if (atWordStart) {
            character = character.toUpper();
            atWordStart = false;
        }
    }
    return result;
}

// --- filter --------------------------------------------------------------------------------------------

QString ActivityFeedView::filterText() const
{
    return m_filterField->text();
}

void ActivityFeedView::setFilterText(const QString& text)
{
    m_filterField->setText(text);
}

void ActivityFeedView::applyFilterNow()
{
    m_filterDebounce->stop();
    const QString text = m_filterField->text();
    if (text == m_debouncedFilterText)
        return;
    m_debouncedFilterText = text;
    refreshFilterQuery();
    applyVisibility();
}

void ActivityFeedView::selectSource(const QString& value)
{
    if (value == m_selectedSource)
        return;
    m_selectedSource = value;
    refreshFilterQuery();
    applyVisibility();
}

void ActivityFeedView::refreshFilterQuery()
{
    m_filterQuery = m_debouncedFilterText.trimmed().toLower();
    m_sourceQuery = m_selectedSource != QLatin1String("all") ? std::optional<QString>(m_selectedSource.toLower()) : std::nullopt;
}

bool ActivityFeedView::filterActive() const
{
    return !m_debouncedFilterText.trimmed().isEmpty() || m_selectedSource != QLatin1String("all");
}

void ActivityFeedView::clearFilter()
{
    m_filterDebounce->stop();
    const QSignalBlocker blocker(m_filterField);
    m_filterField->clear();
    m_debouncedFilterText.clear();
    m_selectedSource = QStringLiteral("all");
    refreshFilterQuery();
    applyVisibility();
}

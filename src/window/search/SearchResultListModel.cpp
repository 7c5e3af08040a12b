#include "window/search/SearchResultListModel.h"

#include "text/MarkdownSpokenText.h"

#include <utility>

SearchResultListModel::SearchResultListModel(QObject* parent) : QAbstractListModel(parent) {}

void SearchResultListModel::setResults(QList<SearchResult> results)
{
    beginResetModel();
    m_results = std::move(results);
    endResetModel();
}

int SearchResultListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_results.size());
}

QVariant SearchResultListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_results.size())
        return {};
    const SearchResult& hit = m_results.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return hit.title;
    case Qt::AccessibleTextRole: {
        // The snippet is the message's Markdown: heard as the text it stands for, on one line.
        const QString spoken = MarkdownSpokenText::whole(hit.snippet).simplified();
        return spoken.isEmpty() ? hit.title : hit.title + QStringLiteral(", ") + spoken;
    }
    case SnippetRole: return hit.snippet;
    case RoleTagRole: return hit.role;
    default: return {};
    }
}

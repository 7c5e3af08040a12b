#pragma once

#include "window/SearchAllState.h"

#include <QAbstractListModel>
#include <QList>

// The conversation hits the search sheet lists, in reply order. One reset per applied reply or
// role switch; rows are painted by SearchResultRowDelegate, never one widget per hit.
class SearchResultListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { SnippetRole = Qt::UserRole + 1, RoleTagRole };

    explicit SearchResultListModel(QObject* parent = nullptr);

    void setResults(QList<SearchResult> results);
    const QList<SearchResult>& results() const { return m_results; }
    const SearchResult& result(int row) const { return m_results.at(row); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<SearchResult> m_results;
};

#pragma once

#include "results/ResultsWireRecords.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

class ResultsSession;

// The Results catalog as the session last loaded it: the rows in the backend's order, the paging,
// the search text and the load states. Only the session writes it.
class ResultsCatalogState
{
public:
    const QList<ResultsProjectSummary>& projects() const { return m_projects; }
    bool hasMore() const { return m_hasMore; }
    const std::optional<qint64>& totalCount() const { return m_totalCount; }
    const std::optional<QString>& loadError() const { return m_loadError; }
    const std::optional<QString>& appendError() const { return m_appendError; }
    // The first page's failure, empty when there is none.
    QString error() const { return m_loadError.value_or(QString()); }
    bool isLoading() const { return m_isLoading; }
    bool isLoadingMore() const { return m_isLoadingMore; }
    // The search text as applied (cleaned).
    const QString& searchQuery() const { return m_searchQuery; }
    // How many first-page loads were asked for.
    int loadCount() const { return m_loadCount; }

private:
    friend class ResultsSession;

    QString m_searchQuery;
    QList<ResultsProjectSummary> m_projects;
    bool m_hasMore = false;
    std::optional<qint64> m_totalCount;
    std::optional<QString> m_appendError;
    bool m_isLoadingMore = false;
    bool m_isLoading = false;
    std::optional<QString> m_loadError;
    quint64 m_generation = 0;
    quint32 m_searchDebounceGeneration = 0;
    qint64 m_nextOffset = 0;
    int m_loadCount = 0;
};

#include "knowledge/KnowledgeLibrarySearch.h"

#include "knowledge/KnowledgeFolderPhase.h"
#include "knowledge/KnowledgeLibrarySearchSetup.h"
#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/KnowledgeSearchRequestPlanner.h"
#include "knowledge/KnowledgeSearchResponse.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>

#include <algorithm>

namespace {

bool searchTextIsBlank(const std::optional<QString>& text)
{
    return text.value_or(QString()).trimmed().isEmpty();
}

// Whether an empty result may come from an index that is still being built for this row.
bool searchRowMayBeRebuilding(const KnowledgeCorpusRow& row)
{
    const QString state = row.semanticIndexState.trimmed().toLower();
    return row.digestStatus.trimmed().toLower() == u"complete" && row.sourceCount >= 1
        && (row.searchIndexPending || (state != u"ready" && state != u"fts_only"));
}

} // namespace

KnowledgeLibrarySearch::KnowledgeLibrarySearch(KnowledgeLibraryViewModel& library)
    : m_library(library)
{
}

KnowledgeLibrarySearch::~KnowledgeLibrarySearch() = default;

void KnowledgeLibrarySearch::chooseSearchScope(KnowledgeSearchScope scope)
{
    m_searchScopeChosenExplicitly = true;
    setSearchScope(scope);
    normalizeSearchScope();
}

void KnowledgeLibrarySearch::editSearchQuery(const QString& query)
{
    setSearchQuery(query);
    scheduleSearch();
}

void KnowledgeLibrarySearch::scheduleSearch()
{
    m_searchTask.cancel();
    if (m_searchQuery.trimmed().isEmpty()) {
        setUnifiedSearchPanelPinned(false);
        setSearchHits({});
        setSearchErrorMessage(QString());
        m_library.searchSetup()->setSearchIndexMayBeRebuilding(false);
        m_searchScopeChosenExplicitly = false;
        return;
    }
    if (!m_searchScopeChosenExplicitly)
        setSearchScope(searchTextIsBlank(m_library.selectedSlug()) ? KnowledgeSearchScope::library : KnowledgeSearchScope::folder);
    normalizeSearchScope();
    setUnifiedSearchPanelPinned(true);
    m_searchTask.start([this](CancelToken token) -> QCoro::Task<> {
        co_await token.sleep(kSearchDebounce);
        co_await token.task(runSearch(token, false));
    });
}

void KnowledgeLibrarySearch::normalizeSearchScope()
{
    if (KnowledgeSearchScopes::isUsable(m_searchScope, m_library.selectedSlug(), m_library.selectedSourceID()))
        return;
    setSearchScope(searchTextIsBlank(m_library.selectedSlug()) ? KnowledgeSearchScope::library : KnowledgeSearchScope::folder);
    m_searchScopeChosenExplicitly = false;
}

QCoro::Task<> KnowledgeLibrarySearch::runSearch(CancelToken token, bool pinPanel)
{
    const QString query = m_searchQuery.trimmed();
    if (query.isEmpty())
        co_return;
    if (!m_searchScopeChosenExplicitly)
        setSearchScope(searchTextIsBlank(m_library.selectedSlug()) ? KnowledgeSearchScope::library : KnowledgeSearchScope::folder);
    normalizeSearchScope();
    if (pinPanel)
        setUnifiedSearchPanelPinned(true);
    const quint64 searchID = ++m_searchRequestID;
    setIsSearching(true);
    m_library.searchSetup()->setSearchIndexMayBeRebuilding(false);
    setSearchErrorMessage(QString());

    const KnowledgeSearchPlan plan = planKnowledgeSearchRequest(query, m_searchScope, m_library.selectedSlug(), m_library.selectedSourceID());
    if (const QString* refusal = std::get_if<QString>(&plan)) {
        if (searchID == m_searchRequestID) {
            setSearchHits({});
            setSearchErrorMessage(*refusal);
            setIsSearching(false);
        }
        co_return;
    }
    const QString path = knowledgeSearchPath(std::get<KnowledgeSearchRequest>(plan));

    KnowledgeFetchResult fetched;
    const QPointer<KnowledgeLibraryViewModel> self(&m_library);
    try {
        fetched = co_await token.task(m_library.getKnowledgeJSON(token, path));
    } catch (const TaskCancelled&) {
        // A cancelled search writes no hits and no error, but a current one stops "searching".
        if (self && searchID == self->search()->m_searchRequestID)
            self->search()->setIsSearching(false);
        throw;
    }

    if (!fetched.body) {
        if (searchID == m_searchRequestID) {
            // The failure of this request, not whatever the status line shows by now.
            QString message = fetched.failureText;
            if (message.isEmpty())
                message = QStringLiteral("Search unavailable.");
            setSearchErrorMessage(message);
            setSearchHits({});
            setIsSearching(false);
        }
        co_return;
    }
    if (searchID != m_searchRequestID)
        co_return;

    const std::optional<KnowledgeSearchResponse> response = KnowledgeSearchResponse::fromBody(*fetched.body);
    if (!response) {
        setSearchErrorMessage(QStringLiteral("Invalid search response."));
        setSearchHits({});
        setIsSearching(false);
        co_return;
    }
    QList<KnowledgeUnifiedSearchHitRow> hits;
    for (const KnowledgeSearchHitDTO& hit : response->hits.value_or(QList<KnowledgeSearchHitDTO>())) {
        if (std::optional<KnowledgeUnifiedSearchHitRow> row = convertSearchHit(hit))
            hits.append(std::move(*row));
    }
    setSearchHits(hits);

    if (!hits.isEmpty()) {
        m_library.searchSetup()->setSearchIndexMayBeRebuilding(false);
    } else {
        const QList<KnowledgeCorpusRow> rows = searchScopeRows();
        const bool setupNeeded = std::any_of(rows.cbegin(), rows.cend(), [](const KnowledgeCorpusRow& row) {
            return knowledgeFolderNeedsSearchSetup(row.digestStatus, row.semanticIndexState, row.sourceCount,
                                                   row.searchIndexPending);
        });
        bool mayRebuild = std::any_of(rows.cbegin(), rows.cend(), searchRowMayBeRebuilding);
        if (!mayRebuild)
            mayRebuild = m_library.searchSetup()->searchIndexMayBeRebuildingNow() || !m_library.searchSetup()->embeddingLoadErrorDisplay().isEmpty();
        m_library.searchSetup()->setSearchIndexMayBeRebuilding(mayRebuild);
        if (setupNeeded)
            co_await token.task(m_library.searchSetup()->refreshEmbeddingReindexStatus(token));
    }
    if (searchID == m_searchRequestID)
        setIsSearching(false);
}

QList<KnowledgeCorpusRow> KnowledgeLibrarySearch::searchScopeRows() const
{
    if (m_searchScope == KnowledgeSearchScope::library || !m_library.selectedSlug())
        return m_library.corpora();
    QList<KnowledgeCorpusRow> rows;
    for (const KnowledgeCorpusRow& row : m_library.corpora()) {
        if (row.slug == *m_library.selectedSlug())
            rows.append(row);
    }
    return rows;
}

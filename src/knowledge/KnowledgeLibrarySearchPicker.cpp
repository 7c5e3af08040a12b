#include "knowledge/KnowledgeLibraryViewModel.h"

#include "knowledge/KnowledgeLibrarySearch.h"

void KnowledgeLibrarySearch::setSearchScopeFromPicker(KnowledgeSearchScope scope)
{
    m_searchScopeChosenExplicitly = true;
    setSearchScope(scope);
    // A pending or running search of the old scope is dropped before the new one starts.
    m_searchTask.cancel();
    if (m_searchQuery.trimmed().isEmpty())
        return;
    m_library.startOperation([this](CancelToken token) { return runSearch(token, false); });
}

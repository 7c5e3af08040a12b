#include "knowledge/KnowledgeLibraryViewModel.h"

void KnowledgeLibraryViewModel::setSearchScopeFromPicker(KnowledgeSearchScope scope)
{
    m_searchScopeChosenExplicitly = true;
    setSearchScope(scope);
    // A pending or running search of the old scope is dropped before the new one starts.
    m_searchTask.cancel();
    if (m_searchQuery.trimmed().isEmpty())
        return;
    startOperation([this](CancelToken token) { return runSearch(token, false); });
}

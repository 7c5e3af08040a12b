#pragma once

#include "window/SearchAllState.h"

#include <QString>

// What the search sheet's content region shows.
enum class SearchAllContent { memoryList, resultList, startView, noMatches, hiddenByRoleFilter };

// Labels, counts and the choice of content region of the search sheet: pure functions of the
// state, so the window and its tests read them the same way.
namespace SearchAllPresentation {

// "Chats", "Memory".
QString segmentLabel(SearchAllScope scope);
// "All", "You", "Assistant".
QString label(SearchRoleFilter role);

// Memory scope first; then hits to list; then a running search (an empty list); else one of
// the empty-view variants, "No matches" only once a search answered for `query` (`searched`).
SearchAllContent content(SearchAllScope scope, bool hasFilteredResults, bool isSearching, const QString& query,
                         bool hasResults, bool searched);

// "1 result", "2 results", "1 line" ...; empty for zero.
QString resultCount(qsizetype count);
QString lineCount(qsizetype count);

// No matches for "<query as typed>".
QString noMatchesText(const QString& query);
QString noMatchesHint();
// No <role label in lower case> matches for "<query as typed>".
QString hiddenByRoleText(SearchRoleFilter role, const QString& query);

// The second line of a saved search's row: "<query> · <stored raw role>".
QString savedSearchDetail(const SavedSearch& saved);

} // namespace SearchAllPresentation

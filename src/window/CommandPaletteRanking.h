#pragma once

#include "window/PaletteAction.h"

#include <QList>
#include <QString>

// The palette's two-tier ranking: a contiguous match scores 1000 minus the characters before it,
// an in-order letter match 200 plus the query's length; ties keep the candidate order (actions,
// then conversations). Letters compare case-insensitively and under canonical equivalence, but
// accents are not folded.
namespace CommandPaletteRanking {

inline constexpr int maximumConversations = 200;
inline constexpr int maximumRankedRows = 60;

// Every action, then the first 200 conversations, filtered and ranked by the query. An empty
// (or blank) query lists every candidate in that order, uncut.
QList<PaletteItem> rankedItems(const QList<PaletteAction>& actions, const QList<Conversation>& conversations,
                               const QString& query);

// The score of one search text, or nothing when the query is not found in it. Both texts are
// taken as given (the caller lower-cases and trims).
std::optional<int> score(const QString& loweredQuery, const QString& loweredSearchText);

// The text a candidate is searched by: an action's title and keywords, a conversation's title.
QString searchText(const PaletteItem& item);

} // namespace CommandPaletteRanking

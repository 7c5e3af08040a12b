#pragma once

#include "knowledge/KnowledgeReaderFindMatch.h"

#include <QList>
#include <QString>

#include <optional>

// Successive non-overlapping occurrences of the trimmed query in `visibleText`, case ignored;
// none for a query of fewer than two characters.
QList<KnowledgeReaderFindMatch> findReaderMatches(const QString& visibleText, const QString& query);

// The text case-folded unit for unit, so find can scan it once per query; nothing when folding
// would move units (text with combining marks or beyond), which the search then folds as it goes.
std::optional<QString> readerFindFoldedText(const QString& visibleText);

// The same matches as above, found in `foldedText` (readerFindFoldedText of `visibleText`)
// when there is one and the query folds unit for unit too.
QList<KnowledgeReaderFindMatch> findReaderMatches(const QString& visibleText, const std::optional<QString>& foldedText,
                                                  const QString& query);

// The match after (or before) `current`, wrapping; from none the first forward, the last
// backward; none without matches.
std::optional<qsizetype> nextReaderFindIndex(std::optional<qsizetype> current, qsizetype count, bool forward);

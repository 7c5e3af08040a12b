#pragma once

#include "knowledge/KnowledgeReaderFindMatch.h"

#include <QList>
#include <QString>

#include <optional>

// Successive non-overlapping occurrences of the trimmed query in `visibleText`, case ignored;
// none for a query of fewer than two characters.
QList<KnowledgeReaderFindMatch> findReaderMatches(const QString& visibleText, const QString& query);

// The match after (or before) `current`, wrapping; from none the first forward, the last
// backward; none without matches.
std::optional<qsizetype> nextReaderFindIndex(std::optional<qsizetype> current, qsizetype count, bool forward);

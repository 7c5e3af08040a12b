#pragma once

#include <QtGlobal>

// A half-open range of character positions in the reader's visible text.
struct KnowledgeCharacterRange
{
    qsizetype start = 0;
    qsizetype end = 0;

    qsizetype length() const { return end - start; }

    bool operator==(const KnowledgeCharacterRange&) const = default;
};

// One match of find-in-reader.
struct KnowledgeReaderFindMatch
{
    KnowledgeCharacterRange visibleRange;

    bool operator==(const KnowledgeReaderFindMatch&) const = default;
};

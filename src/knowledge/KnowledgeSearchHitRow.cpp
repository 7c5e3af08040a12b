#include "knowledge/KnowledgeSearchHitRow.h"

#include "platform/HashCombiner.h"

size_t qHash(const KnowledgeSearchHitRow& row, size_t seed)
{
    return HashCombiner(seed)
        .add(row.id)
        .add(row.corpusSlug)
        .add(row.corpusLabel)
        .add(row.sourceSlug)
        .add(row.sourceName)
        .add(row.snippet)
        .add(row.via)
        .add(row.page)
        .value();
}

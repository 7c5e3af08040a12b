#include "knowledge/KnowledgeOutlineItem.h"

#include "platform/HashCombiner.h"

size_t qHash(const KnowledgeOutlineItem& item, size_t seed)
{
    return HashCombiner(seed).add(static_cast<int>(item.kind)).add(item.slug).add(item.sourceID).value();
}

#include "knowledge/KnowledgeOutlineItem.h"

#include "platform/HashCombiner.h"
#include "platform/UserDefaults.h"

#include <QStringList>

#include <algorithm>

size_t qHash(const KnowledgeOutlineItem& item, size_t seed)
{
    return HashCombiner(seed).add(static_cast<int>(item.kind)).add(item.slug).add(item.sourceID).value();
}

std::optional<KnowledgeOutlineItem> primaryOutlineItem(const std::optional<KnowledgeOutlineItem>& current,
                                                       const QSet<KnowledgeOutlineItem>& selection)
{
    if (selection.isEmpty())
        return current;
    if (current && selection.contains(*current))
        return current;
    for (const KnowledgeOutlineItem& item : selection) {
        if (item.kind == KnowledgeOutlineItem::Kind::document)
            return item;
    }
    return *selection.cbegin();
}

void saveExpandedFolderSlugs(const QSet<QString>& slugs, UserDefaults& defaults)
{
    QStringList sorted = slugs.values();
    std::sort(sorted.begin(), sorted.end());
    defaults.setValue(QStringLiteral("kavo_knowledge_expanded_folders_v1"), sorted);
}

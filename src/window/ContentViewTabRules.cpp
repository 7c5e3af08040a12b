#include "window/ContentViewTabRules.h"

#include <QStringList>

namespace {

// Metadata values that name no thread.
bool isAbsentParentThreadValue(const QString& trimmed)
{
    const QString lower = trimmed.toLower();
    return trimmed.isEmpty() || trimmed == QLatin1String("<nil>") || lower == QLatin1String("nil")
        || lower == QLatin1String("none");
}

} // namespace

std::optional<QString> activityParentThreadID(const ActivityItem& item)
{
    static const QStringList keys{QStringLiteral("parent_thread_id"), QStringLiteral("kavo_delegation_parent_thread_id"),
                                  QStringLiteral("root_thread_id"), QStringLiteral("root_thread")};
    for (const QString& key : keys) {
        const auto found = item.meta.constFind(key);
        if (found == item.meta.constEnd())
            continue;
        const QString trimmed = found.value().trimmed();
        if (isAbsentParentThreadValue(trimmed))
            continue;
        return trimmed;
    }
    return std::nullopt;
}

std::optional<Conversation> lookUpConversation(const QList<Conversation>& listed, const QList<Conversation>& trashed,
                                               const QHash<QString, BranchMetadataEntry>& branchMetadata,
                                               const QString& threadID)
{
    for (const QList<Conversation>* list : {&listed, &trashed}) {
        for (const Conversation& conversation : *list) {
            if (conversation.threadID == threadID)
                return conversation;
        }
    }
    // A branch tab is known only by its metadata.
    const auto entry = branchMetadata.constFind(threadID);
    if (entry == branchMetadata.cend())
        return std::nullopt;
    Conversation branch;
    branch.threadID = threadID;
    branch.title = entry->title;
    branch.createdAt = entry->createdAt;
    return branch;
}

QList<ConversationTab> conversationTabsFor(const QStringList& tabThreadIDs, int selectedTabIndex,
                                           const QList<Conversation>& listed, const QList<Conversation>& trashed,
                                           const QHash<QString, BranchMetadataEntry>& branchMetadata)
{
    QList<ConversationTab> tabs;
    for (int index = 0; index < tabThreadIDs.size(); ++index) {
        const QString& threadID = tabThreadIDs.at(index);
        const std::optional<Conversation> found = lookUpConversation(listed, trashed, branchMetadata, threadID);
        ConversationTab tab;
        tab.threadID = threadID;
        tab.title = ConversationTabStrip::tabTitle(threadID, found ? std::optional(found->title) : std::nullopt);
        tab.isSelected = index == selectedTabIndex;
        tab.isBranch = index != 0;
        tabs.append(tab);
    }
    return tabs;
}

bool showsHorizontalTabStrip(const TabStripConditions& conditions)
{
    return conditions.backendReady && conditions.chatWorkspace && !conditions.verticalTabStrip
           && !conditions.modernLayout;
}

bool showsBranchTabs(const TabStripConditions& conditions)
{
    return conditions.modernLayout && conditions.backendReady && conditions.openTabCount > 1;
}

QList<BranchTabsCapsule::Item> branchTabItemsFor(const TabStripConditions& conditions,
                                                 const QList<ConversationTab>& tabs)
{
    QList<BranchTabsCapsule::Item> items;
    if (!showsBranchTabs(conditions))
        return items;
    for (const ConversationTab& tab : tabs)
        items.append(BranchTabsCapsule::Item{tab.threadID, tab.title, tab.isSelected, !tab.isBranch});
    return items;
}

std::optional<int> cycledTabIndex(int selectedTabIndex, int tabCount, int step)
{
    if (tabCount < 2)
        return std::nullopt;
    return (selectedTabIndex + step + tabCount) % tabCount;
}

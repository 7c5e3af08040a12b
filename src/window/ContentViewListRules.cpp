#include "window/ContentViewListRules.h"

#include <QHash>
#include <algorithm>
#include <limits>

QList<ConversationFolder> addRecoveredFolders(const std::optional<QList<ConversationFolder>>& fetchedFolders,
                                              const QList<ConversationFolder>& currentFolders,
                                              const QList<Conversation>& conversations, const QString& quickFolderID)
{
    QSet<QString> usedIDs;
    for (const Conversation& conversation : conversations) {
        const QString id = conversation.folderID.value_or(QString()).trimmed();
        if (!id.isEmpty())
            usedIDs.insert(id);
    }
    if (usedIDs.isEmpty())
        return fetchedFolders.value_or(QList<ConversationFolder>());

    QList<ConversationFolder> folders = fetchedFolders ? *fetchedFolders : currentFolders;
    for (const ConversationFolder& folder : std::as_const(folders))
        usedIDs.remove(folder.id);
    QStringList missing(usedIDs.begin(), usedIDs.end());
    std::sort(missing.begin(), missing.end());
    const qint64 count = missing.size();
    for (qint64 position = 0; position < count; ++position) {
        const QString& id = missing.at(position);
        ConversationFolder placeholder;
        placeholder.id = id;
        placeholder.name = (id == quickFolderID) ? QStringLiteral("Quick Panel") : QStringLiteral("Recovered Folder");
        placeholder.sortOrder = std::numeric_limits<qint64>::max() - count + position;
        folders.append(placeholder);
    }
    return folders;
}

bool isSidebarRootConversation(const Conversation& conversation)
{
    return conversation.folderID.value_or(QString()).isEmpty() && conversation.archived != true;
}

SidebarFolderLayout rebuiltSidebarFolderLayout(const SidebarFolderLayout& current,
                                               const QList<Conversation>& conversations,
                                               const std::optional<QList<ConversationFolder>>& fetchedFolders,
                                               const QString& quickFolderID)
{
    const QList<ConversationFolder> completed =
        addRecoveredFolders(fetchedFolders, current.folders, conversations, quickFolderID);
    QSet<QString> currentFolderIDs;
    for (const ConversationFolder& folder : completed)
        currentFolderIDs.insert(folder.id);
    const QSet<QString> newFolderIDs = currentFolderIDs - current.seenFolderIDs;
    QStringList rootIDs;
    for (const Conversation& conversation : conversations) {
        if (isSidebarRootConversation(conversation))
            rootIDs.append(conversation.threadID);
    }
    QSet<QString> validIDs = currentFolderIDs;
    for (const QString& id : std::as_const(rootIDs))
        validIDs.insert(id);

    SidebarFolderLayout next;
    if (!current.sidebarOrder.isEmpty()) {
        QStringList kept;
        for (const QString& id : current.sidebarOrder) {
            if (validIDs.contains(id))
                kept.append(id);
        }
        const QSet<QString> keptSet(kept.begin(), kept.end());
        for (const ConversationFolder& folder : completed) {
            if (!keptSet.contains(folder.id))
                next.sidebarOrder.append(folder.id);
        }
        next.sidebarOrder.append(kept);
        for (const QString& id : std::as_const(rootIDs)) {
            if (!keptSet.contains(id))
                next.sidebarOrder.append(id);
        }
    } else {
        QList<ConversationFolder> sorted = completed;
        std::stable_sort(sorted.begin(), sorted.end(), [](const ConversationFolder& a, const ConversationFolder& b) {
            return a.sortOrder < b.sortOrder;
        });
        for (const ConversationFolder& folder : std::as_const(sorted))
            next.sidebarOrder.append(folder.id);
        next.sidebarOrder.append(rootIDs);
    }

    QHash<QString, ConversationFolder> byID;
    for (const ConversationFolder& folder : completed)
        byID.insert(folder.id, folder); // the backend keeps folder ids unique
    for (const QString& id : std::as_const(next.sidebarOrder)) {
        if (!currentFolderIDs.contains(id) || next.folderDisplayOrder.contains(id))
            continue;
        next.folderDisplayOrder.append(id);
        next.folders.append(byID.value(id));
    }
    next.expandedFolderIDs = (current.expandedFolderIDs | newFolderIDs) & currentFolderIDs;
    next.seenFolderIDs = currentFolderIDs;
    return next;
}

QStringList sidebarOrderPlacingNewConversation(const QStringList& sidebarOrder,
                                               const QList<ConversationFolder>& folders, const QString& threadID)
{
    QStringList order;
    for (const QString& id : sidebarOrder) {
        if (id != threadID)
            order.append(id);
    }
    QSet<QString> folderIDs;
    for (const ConversationFolder& folder : folders)
        folderIDs.insert(folder.id);
    for (qsizetype index = 0; index < order.size(); ++index) {
        if (!folderIDs.contains(order.at(index))) {
            order.insert(index, threadID);
            return order;
        }
    }
    order.append(threadID);
    return order;
}

std::optional<QString> currentThreadIDHeader(const std::optional<QByteArray>& header)
{
    if (!header)
        return std::nullopt;
    const QString trimmed = QString::fromUtf8(*header).trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

std::optional<Conversation> resolveInitialSelection(const QList<Conversation>& conversations,
                                                    const std::optional<QString>& currentThreadHint,
                                                    const QString& lastSelectedThreadID)
{
    const auto find = [&conversations](const QString& id) -> std::optional<Conversation> {
        for (const Conversation& conversation : conversations) {
            if (conversation.threadID == id)
                return conversation;
        }
        return std::nullopt;
    };
    if (currentThreadHint) {
        if (auto hinted = find(*currentThreadHint))
            return hinted;
    }
    if (!lastSelectedThreadID.isEmpty()) {
        if (auto remembered = find(lastSelectedThreadID))
            return remembered;
    }
    if (conversations.isEmpty())
        return std::nullopt;
    return conversations.first();
}

ConversationBranchTabs branchTabsFor(const QString& rootThreadID, const QList<ConversationBranch>& branches)
{
    ConversationBranchTabs tabs;
    tabs.tabThreadIDs.append(rootThreadID);
    for (const ConversationBranch& branch : branches) {
        tabs.metadata.insert(branch.threadID, BranchMetadataEntry{branch.title, branch.createdAt});
        tabs.tabThreadIDs.append(branch.threadID);
    }
    return tabs;
}

int clampedSelectedTabIndex(int selectedTabIndex, int tabCount)
{
    if (selectedTabIndex < tabCount)
        return selectedTabIndex;
    return std::max(0, tabCount - 1);
}

MenuCommandFlags menuCommandFlags(const MenuCommandInputs& inputs)
{
    const bool blocked = inputs.showOnboarding || inputs.showSearchAll || inputs.showCommandPalette
                         || inputs.approvalPromptPending || inputs.overlayPresented;
    MenuCommandFlags flags;
    flags.canCycleConversationTabs = inputs.openTabCount >= 2 && !inputs.showOnboarding;
    const QString kind = inputs.pendingShellKind.value_or(QString()).trimmed().toLower();
    const bool plainCommand = kind != QLatin1String("applescript") && kind != QLatin1String("document_change");
    flags.hasPendingShellConfirmation = inputs.pendingShellKind.has_value() && inputs.pendingType == QLatin1String("shell")
                                        && plainCommand && !inputs.showOnboarding && !inputs.showSearchAll;
    flags.canReopenClosedTab = !blocked && inputs.hasRecentlyClosedBranches;
    flags.canDuplicateTab = !blocked && inputs.hasCurrentTabThread && inputs.selectedTabIndex >= 0
                            && inputs.selectedTabIndex < inputs.openTabCount;
    return flags;
}

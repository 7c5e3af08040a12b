#include "window/sidebar/SidebarDisplayRows.h"

QHash<QString, QList<Conversation>> groupConversationsByFolder(const QList<Conversation>& conversations)
{
    QHash<QString, QList<Conversation>> groups;
    for (const Conversation& conversation : conversations)
        groups[conversation.folderID.value_or(QString())].append(conversation);
    return groups;
}

QList<SidebarDisplayRow> buildSidebarDisplayRows(const QList<Conversation>& conversations,
                                                 const QList<ConversationFolder>& folders,
                                                 const QStringList& sidebarOrder,
                                                 const QSet<QString>& expandedFolderIDs)
{
    QHash<QString, const ConversationFolder*> folderByID;
    folderByID.reserve(folders.size());
    for (const ConversationFolder& folder : folders)
        folderByID.insert(folder.id, &folder);

    // Keyed lookups over pointers into the caller's list: the rows alone carry copies.
    QHash<QString, const Conversation*> activeByThreadID;
    activeByThreadID.reserve(conversations.size());
    QHash<QString, QList<const Conversation*>> groups;
    qsizetype filedCount = 0;
    for (const Conversation& conversation : conversations) {
        if (isSidebarFlagSet(conversation.archived))
            continue;
        activeByThreadID.insert(conversation.threadID, &conversation);
        const QString folderID = conversation.folderID.value_or(QString());
        if (!folderID.isEmpty()) {
            groups[folderID].append(&conversation);
            ++filedCount;
        }
    }

    QList<SidebarDisplayRow> rows;
    rows.reserve(sidebarOrder.size() + filedCount);
    for (const QString& id : sidebarOrder) {
        if (const auto folder = folderByID.constFind(id); folder != folderByID.cend()) {
            rows.append(SidebarDisplayRow::makeFolder(**folder));
            if (expandedFolderIDs.contains(id)) {
                const auto group = groups.constFind(id);
                if (group != groups.cend()) {
                    for (const Conversation* child : *group)
                        rows.append(SidebarDisplayRow::makeFolderChild(*child, id));
                }
            }
            continue;
        }
        const auto conversation = activeByThreadID.constFind(id);
        if (conversation != activeByThreadID.cend() && (*conversation)->folderID.value_or(QString()).isEmpty())
            rows.append(SidebarDisplayRow::makeConversation(**conversation));
    }
    return rows;
}

QList<Conversation> archivedSidebarConversations(const QList<Conversation>& conversations)
{
    QList<Conversation> archived;
    for (const Conversation& conversation : conversations) {
        if (isSidebarFlagSet(conversation.archived))
            archived.append(conversation);
    }
    return archived;
}

#pragma once

#include "app/Conversation.h"
#include "window/ConversationFolder.h"
#include "window/sidebar/SidebarDisplayRow.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// Only an explicit true counts; an absent flag reads as false.
inline bool isSidebarFlagSet(const std::optional<bool>& flag)
{
    return flag.value_or(false);
}

// Conversations filed under each folder id, in input order; unfiled ones under "".
QHash<QString, QList<Conversation>> groupConversationsByFolder(const QList<Conversation>& conversations);

// The main block of the conversation list: top-level entries in `sidebarOrder`, each open folder
// followed by its not-archived conversations. Archived conversations and ids that name nothing
// current are left out. Linear in the sizes of the inputs.
QList<SidebarDisplayRow> buildSidebarDisplayRows(const QList<Conversation>& conversations,
                                                 const QList<ConversationFolder>& folders,
                                                 const QStringList& sidebarOrder,
                                                 const QSet<QString>& expandedFolderIDs);

// The Archived block: the archived conversations in list order.
QList<Conversation> archivedSidebarConversations(const QList<Conversation>& conversations);

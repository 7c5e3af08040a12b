#include "window/ConversationListModel.h"

#include "app/AppState.h"

ConversationListModel::ConversationListModel(AppState* mirror, QObject* parent) : QObject(parent), m_mirror(mirror) {}

void ConversationListModel::setConversations(const QList<Conversation>& conversations)
{
    assignConversations(conversations);
    notifyConversationsChanged();
}

void ConversationListModel::assignConversations(const QList<Conversation>& conversations)
{
    m_conversations = conversations;
    if (m_mirror)
        m_mirror->conversations = conversations;
}

void ConversationListModel::notifyConversationsChanged()
{
    emit conversationsChanged();
}

std::optional<Conversation> ConversationListModel::listedConversation(const QString& threadID) const
{
    for (const Conversation& conversation : m_conversations) {
        if (conversation.threadID == threadID)
            return conversation;
    }
    return std::nullopt;
}

void ConversationListModel::placeAtTop(const Conversation& conversation)
{
    m_placements.append(Placement{++m_placementCount, conversation});
    QList<Conversation> conversations = m_conversations;
    conversations.prepend(conversation);
    assignConversations(conversations);
    if (conversation.folderID.value_or(QString()).isEmpty()) {
        m_folderLayout.sidebarOrder =
            sidebarOrderPlacingNewConversation(m_folderLayout.sidebarOrder, m_folderLayout.folders, conversation.threadID);
    }
    notifyConversationsChanged();
    showInSidebar();
}

void ConversationListModel::placeFolderAtTop(const ConversationFolder& folder)
{
    m_folderLayout.sidebarOrder.removeAll(folder.id);
    m_folderLayout.sidebarOrder.prepend(folder.id);
    m_folderLayout.folders.removeIf([&folder](const ConversationFolder& entry) { return entry.id == folder.id; });
    m_folderLayout.folders.prepend(folder);
    m_folderLayout.folderDisplayOrder.removeAll(folder.id);
    m_folderLayout.folderDisplayOrder.prepend(folder.id);
    m_folderLayout.seenFolderIDs.insert(folder.id);
}

void ConversationListModel::showInSidebar() const
{
    if (!m_sidebarSink)
        return;
    SidebarListContent content;
    content.conversations = m_conversations;
    content.folders = m_folderLayout.folders;
    content.trashedConversations = m_trashed;
    content.sidebarOrder = m_folderLayout.sidebarOrder;
    m_sidebarSink(content);
}

QList<Conversation> ConversationListModel::withPlacementsSince(quint64 mark, const QList<Conversation>& fetched)
{
    QSet<QString> listed;
    for (const Conversation& conversation : fetched)
        listed.insert(conversation.threadID);
    QList<Conversation> merged;
    QList<Placement> kept;
    for (auto placement = m_placements.crbegin(); placement != m_placements.crend(); ++placement) {
        if (placement->number <= mark || listed.contains(placement->conversation.threadID))
            continue;
        listed.insert(placement->conversation.threadID);
        merged.append(placement->conversation);
        kept.prepend(*placement);
    }
    m_placements = kept;
    merged.append(fetched);
    return merged;
}

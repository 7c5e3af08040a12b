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

#include "window/sidebar/SidebarListState.h"

SidebarListState::SidebarListState(QObject* parent) : QObject(parent) {}

void SidebarListState::setSelectedConversationIDs(const QSet<QString>& ids)
{
    if (ids == m_selectedConversationIDs)
        return;
    m_selectedConversationIDs = ids;
    emit selectedConversationIDsChanged();
}

void SidebarListState::setSelectedFolderID(const std::optional<QString>& folderID)
{
    if (folderID == m_selectedFolderID)
        return;
    m_selectedFolderID = folderID;
    emit selectedFolderIDChanged();
}

void SidebarListState::setExpandedFolderIDs(const QSet<QString>& folderIDs)
{
    if (folderIDs == m_expandedFolderIDs)
        return;
    m_expandedFolderIDs = folderIDs;
    emit expandedFolderIDsChanged();
}

void SidebarListState::setDropTargetRowID(const std::optional<QString>& rowID)
{
    if (rowID == m_dropTargetRowID)
        return;
    m_dropTargetRowID = rowID;
    emit dropTargetRowIDChanged();
}

void SidebarListState::setEditingConversationID(const std::optional<QString>& threadID)
{
    if (threadID == m_editingConversationID)
        return;
    m_editingConversationID = threadID;
    emit editingConversationIDChanged();
}

void SidebarListState::setRenameText(const QString& text)
{
    if (text == m_renameText)
        return;
    m_renameText = text;
    emit renameTextChanged();
}

void SidebarListState::setConfirmEmptyTrash(bool confirm)
{
    if (confirm == m_confirmEmptyTrash)
        return;
    m_confirmEmptyTrash = confirm;
    emit confirmEmptyTrashChanged();
}

void SidebarListState::setDropTarget(const QString& rowID, bool targeted)
{
    if (targeted)
        setDropTargetRowID(rowID);
    else if (m_dropTargetRowID == rowID)
        setDropTargetRowID(std::nullopt);
}

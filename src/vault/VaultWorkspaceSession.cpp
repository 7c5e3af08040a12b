#include "vault/VaultWorkspaceSession.h"

VaultWorkspaceSession::VaultWorkspaceSession(QObject* parent)
    : QObject(parent)
{
}

void VaultWorkspaceSession::setSelectedProjectID(const QString& value)
{
    if (m_selectedProjectID == value)
        return;
    m_selectedProjectID = value;
    emit selectedProjectIDChanged();
}

void VaultWorkspaceSession::setSelectedVaultFolderPath(const QString& value)
{
    if (m_selectedVaultFolderPath == value)
        return;
    m_selectedVaultFolderPath = value;
    emit selectedVaultFolderPathChanged();
}

void VaultWorkspaceSession::setSelectedNoteID(const std::optional<QString>& value)
{
    if (m_selectedNoteID == value)
        return;
    m_selectedNoteID = value;
    emit selectedNoteIDChanged();
}

void VaultWorkspaceSession::setShowingRecentlyDeleted(bool value)
{
    if (m_showingRecentlyDeleted == value)
        return;
    m_showingRecentlyDeleted = value;
    emit showingRecentlyDeletedChanged();
}

void VaultWorkspaceSession::setVaultFindPresentToken(const std::optional<QUuid>& value)
{
    if (m_vaultFindPresentToken == value)
        return;
    m_vaultFindPresentToken = value;
    emit vaultFindPresentTokenChanged();
}

void VaultWorkspaceSession::setPendingLibrarySearchOpen(const std::optional<LibrarySearchOpen>& value)
{
    if (m_pendingLibrarySearchOpen == value)
        return;
    m_pendingLibrarySearchOpen = value;
    emit pendingLibrarySearchOpenChanged();
}

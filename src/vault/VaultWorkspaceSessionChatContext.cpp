#include "vault/VaultWorkspaceSession.h"

#include "vault/VaultChatContext.h"

// The side chat's scope follows the same rules as the vault chat pane; these read them off the selection.

QJsonObject VaultWorkspaceSession::chatContextPayload() const
{
    return VaultChatPaneRules::conversationBody(selectedNoteID(), selectedProjectID());
}

QJsonObject VaultWorkspaceSession::labeledChatContextPayload(const QString& noteTitle, const QString& projectName) const
{
    return VaultChatPaneRules::focus(chatContextPayload(), noteTitle, projectName);
}

QString VaultWorkspaceSession::chatContextKey() const
{
    return VaultChatPaneRules::threadKey(selectedNoteID(), selectedProjectID(), selectedVaultFolderPath());
}

VaultChatContext VaultWorkspaceSession::chatContext(const QString& noteTitle, const QString& projectName) const
{
    return VaultChatContext::from(selectedNoteID(), selectedProjectID(), selectedVaultFolderPath(), noteTitle,
                                  projectName);
}

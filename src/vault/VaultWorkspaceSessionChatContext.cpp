#include "vault/VaultWorkspaceSession.h"

#include <QCoreApplication>

namespace {

struct VaultChatScopeIDs
{
    QString noteID;
    QString projectID;
    QString folder;
};

VaultChatScopeIDs vaultChatScopeIDs(const VaultWorkspaceSession& session)
{
    return {session.selectedNoteID().value_or(QString()).trimmed(), session.selectedProjectID().trimmed(),
            vaultFolderPathTrimmed(session.selectedVaultFolderPath())};
}

} // namespace

QJsonObject VaultWorkspaceSession::chatContextPayload() const
{
    const VaultChatScopeIDs ids = vaultChatScopeIDs(*this);
    if (!ids.noteID.isEmpty())
        return {{QStringLiteral("note_id"), ids.noteID}};
    if (!ids.projectID.isEmpty())
        return {{QStringLiteral("project_id"), ids.projectID}};
    return {};
}

QJsonObject VaultWorkspaceSession::labeledChatContextPayload(const QString& noteTitle, const QString& projectName) const
{
    QJsonObject payload = chatContextPayload();
    if (payload.contains(QStringLiteral("note_id")) && !noteTitle.trimmed().isEmpty())
        payload.insert(QStringLiteral("title"), noteTitle.trimmed());
    else if (payload.contains(QStringLiteral("project_id")) && !projectName.trimmed().isEmpty())
        payload.insert(QStringLiteral("project_name"), projectName.trimmed());
    return payload;
}

QString VaultWorkspaceSession::chatContextKey() const
{
    const VaultChatScopeIDs ids = vaultChatScopeIDs(*this);
    if (!ids.noteID.isEmpty())
        return QStringLiteral("note:") + ids.noteID;
    if (ids.projectID.isEmpty())
        return QStringLiteral("library");
    QString key = QStringLiteral("project:") + ids.projectID;
    if (!ids.folder.isEmpty())
        key += QStringLiteral("|folder:") + ids.folder;
    return key;
}

VaultChatContext VaultWorkspaceSession::chatContext(const QString& noteTitle, const QString& projectName) const
{
    const VaultChatScopeIDs ids = vaultChatScopeIDs(*this);
    if (!ids.noteID.isEmpty()) {
        const QString title = noteTitle.trimmed();
        //: Vault side chat scope when the selected note has no title
        return VaultChatContext::note(title.isEmpty() ? QCoreApplication::translate("VaultChat", "this note") : title);
    }
    if (ids.projectID.isEmpty())
        return VaultChatContext::library();
    QString name = projectName.trimmed();
    if (name.isEmpty())
        //: Vault side chat scope when the selected project has no name
        name = QCoreApplication::translate("VaultChat", "this project");
    if (!ids.folder.isEmpty())
        return VaultChatContext::folderOf(name, ids.folder);
    return VaultChatContext::project(name);
}

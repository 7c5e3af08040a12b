#include "vault/VaultChatContext.h"

#include "knowledge/WorkspaceChatContexts.h"
#include "vault/VaultWorkspaceSession.h"

#include <QObject>

VaultChatContext VaultChatContext::from(const std::optional<QString>& noteID, const QString& projectID,
                                        const QString& folderPath, const QString& noteTitle, const QString& projectName)
{
    if (noteID && !noteID->trimmed().isEmpty())
        return note(workspaceChatNameOr(noteTitle, QObject::tr("this note")));
    if (projectID.trimmed().isEmpty())
        return library();
    const QString name = workspaceChatNameOr(projectName, QObject::tr("this project"));
    const QString folder = VaultChatPaneRules::folderWithoutSlashes(folderPath);
    if (!folder.isEmpty())
        return inFolder(name, folder);
    return project_(name);
}

WorkspaceChatHeader VaultChatContext::header() const
{
    WorkspaceChatHeader header;
    header.tooltip = QObject::tr("Kavo answers with this in view.");
    QString subject;
    switch (kind) {
    case Kind::note:
        header.symbol = QStringLiteral("note.text");
        header.label = title;
        header.placeholder = QObject::tr("Ask about this note");
        subject = title;
        break;
    case Kind::folder:
        header.symbol = QStringLiteral("folder");
        header.label = project + QStringLiteral(" · ") + folder;
        header.placeholder = QObject::tr("Ask about this folder");
        subject = folder + QObject::tr(" in ") + project;
        break;
    case Kind::project:
        header.symbol = QStringLiteral("folder");
        header.label = project;
        header.placeholder = QObject::tr("Ask about this project");
        subject = project;
        break;
    case Kind::library:
        header.symbol = QStringLiteral("archivebox");
        header.label = QObject::tr("Vault");
        header.placeholder = QObject::tr("Ask about your Vault");
        subject = QObject::tr("your Vault");
        break;
    }
    header.emptyPrompt = QObject::tr("Ask anything about %1.").arg(subject);
    return header;
}

QString VaultChatPaneRules::folderWithoutSlashes(const QString& path)
{
    return vaultFolderPathTrimmed(path);
}

QJsonObject VaultChatPaneRules::conversationBody(const std::optional<QString>& noteID, const QString& projectID)
{
    QJsonObject body;
    if (noteID && !noteID->trimmed().isEmpty())
        body.insert(QStringLiteral("note_id"), noteID->trimmed());
    else if (!projectID.trimmed().isEmpty())
        body.insert(QStringLiteral("project_id"), projectID.trimmed());
    return body;
}

QJsonObject VaultChatPaneRules::focus(const QJsonObject& conversationBody, const QString& noteTitle,
                                      const QString& projectName)
{
    QJsonObject focus = conversationBody;
    if (focus.contains(QStringLiteral("note_id")) && !noteTitle.trimmed().isEmpty())
        focus.insert(QStringLiteral("title"), noteTitle.trimmed());
    if (focus.contains(QStringLiteral("project_id")) && !projectName.trimmed().isEmpty())
        focus.insert(QStringLiteral("project_name"), projectName.trimmed());
    return focus;
}

QString VaultChatPaneRules::threadKey(const std::optional<QString>& noteID, const QString& projectID,
                                      const QString& folderPath)
{
    if (noteID && !noteID->trimmed().isEmpty())
        return QStringLiteral("note:") + noteID->trimmed();
    if (projectID.trimmed().isEmpty())
        return QStringLiteral("library");
    QString key = QStringLiteral("project:") + projectID.trimmed();
    const QString folder = folderWithoutSlashes(folderPath);
    if (!folder.isEmpty())
        key += QStringLiteral("|folder:") + folder;
    return key;
}

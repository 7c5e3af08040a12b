#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

struct WorkspaceChatHeader;

// What the vault chat is about: a note, a folder of a project, a project, or the whole vault.
struct VaultChatContext
{
    enum class Kind { note, folder, project, library };
    Kind kind = Kind::library;
    QString title;   // note
    QString project; // folder: the project's name; project: its name
    QString folder;  // folder: the path without surrounding "/"

    static VaultChatContext note(const QString& title) { return {Kind::note, title, {}, {}}; }
    static VaultChatContext inFolder(const QString& project, const QString& folder) { return {Kind::folder, {}, project, folder}; }
    static VaultChatContext project_(const QString& name) { return {Kind::project, {}, name, {}}; }
    static VaultChatContext library() { return {}; }

    static VaultChatContext from(const std::optional<QString>& noteID, const QString& projectID,
                                 const QString& folderPath, const QString& noteTitle, const QString& projectName);
    WorkspaceChatHeader header() const;
    bool operator==(const VaultChatContext&) const = default;
};

// The vault chat's scope rules, shared by the vault chat pane and the side chat.
namespace VaultChatPaneRules {
// The folder path without leading and trailing "/" (white space kept).
QString folderWithoutSlashes(const QString& path);
// "note_id", else "project_id", else empty: the body of POST "vault/conversation".
QJsonObject conversationBody(const std::optional<QString>& noteID, const QString& projectID);
// The body with the note's "title" or the project's "project_name"; never the folder.
QJsonObject focus(const QJsonObject& conversationBody, const QString& noteTitle, const QString& projectName);
// "note:<id>", "library", or "project:<id>" with "|folder:<path>".
QString threadKey(const std::optional<QString>& noteID, const QString& projectID, const QString& folderPath);
} // namespace VaultChatPaneRules

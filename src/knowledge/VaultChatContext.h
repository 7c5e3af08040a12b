#pragma once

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

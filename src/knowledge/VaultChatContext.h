#pragma once

#include <QString>

// What the vault side chat is about: a note, a folder of a project, a project, or the whole vault.
// Equal when the case and every label are equal.
struct VaultChatContext
{
    enum class Kind { note, folder, project, library };

    Kind kind = Kind::library;
    // note: the note's title; folder: the project's display name; project: its name.
    QString title;
    // folder only: the folder path inside the project.
    QString folder;

    bool operator==(const VaultChatContext&) const = default;

    static VaultChatContext note(const QString& title) { return {Kind::note, title, {}}; }
    static VaultChatContext folderOf(const QString& project, const QString& folder) { return {Kind::folder, project, folder}; }
    static VaultChatContext project(const QString& name) { return {Kind::project, name, {}}; }
    static VaultChatContext library() { return {}; }
};

#pragma once

#include "activity/ProactiveInboxItem.h"

#include <QList>
#include <QString>

#include <optional>

class VaultWorkspaceSession;

// Which note the vault editor shows, worked out from the session's selection and the note
// lists at the moment it is asked (the editor column asks anew each time).
class VaultEditorNoteChoice
{
public:
    VaultEditorNoteChoice(const VaultWorkspaceSession* session, QList<ProactiveInboxItem> items,
                          QList<ProactiveInboxItem> deletedItems);

    // The visible notes of the selected project and folder (all of them while none is selected).
    QList<ProactiveInboxItem> folderNotes() const;
    // The same, in the session's note order.
    QList<ProactiveInboxItem> sortedFolderNotes() const;
    // The deleted vault notes.
    QList<ProactiveInboxItem> deletedNotes() const;
    // The selected note wherever it is, else the first of the selected folder while no search
    // text is entered; deleted notes while Recently Deleted shows.
    std::optional<ProactiveInboxItem> selectedNote() const;
    // The id of the note shown, else the selected id, trimmed; none when empty.
    std::optional<QString> effectiveNoteID() const;
    // The selected id, else the first note of the folder.
    std::optional<QString> idInView() const;

private:
    const VaultWorkspaceSession* m_session;
    QList<ProactiveInboxItem> m_items;
    QList<ProactiveInboxItem> m_deletedItems;
};

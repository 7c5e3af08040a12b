#include "vault/VaultEditorNoteChoice.h"

#include "vault/VaultNoteOrdering.h"
#include "vault/VaultWorkspaceSession.h"

#include <utility>

VaultEditorNoteChoice::VaultEditorNoteChoice(const VaultWorkspaceSession* session, QList<ProactiveInboxItem> items,
                                             QList<ProactiveInboxItem> deletedItems)
    : m_session(session)
    , m_items(std::move(items))
    , m_deletedItems(std::move(deletedItems))
{
}

QList<ProactiveInboxItem> VaultEditorNoteChoice::folderNotes() const
{
    QList<ProactiveInboxItem> notes;
    const VaultWorkspaceSession* session = m_session;
    for (const ProactiveInboxItem& item : vaultVisibleNotes(m_items)) {
        if (session && !session->selectedProjectID().isEmpty()
            && (item.projectID != session->selectedProjectID() || !session->noteMatchesSelectedFolder(item)))
            continue;
        notes.append(item);
    }
    return notes;
}

QList<ProactiveInboxItem> VaultEditorNoteChoice::sortedFolderNotes() const
{
    const VaultNoteSortMode mode = m_session ? m_session->vaultNoteSortMode() : VaultNoteSortMode::serverOrder;
    return vaultSortedNotes(folderNotes(), mode);
}

QList<ProactiveInboxItem> VaultEditorNoteChoice::deletedNotes() const
{
    QList<ProactiveInboxItem> notes;
    for (const ProactiveInboxItem& item : m_deletedItems) {
        if (item.itemType == QLatin1String("capture"))
            notes.append(item);
    }
    return notes;
}

std::optional<ProactiveInboxItem> VaultEditorNoteChoice::selectedNote() const
{
    const VaultWorkspaceSession* session = m_session;
    if (!session)
        return std::nullopt;
    const std::optional<QString>& selected = session->selectedNoteID();
    if (session->showingRecentlyDeleted()) {
        const QList<ProactiveInboxItem> deleted = deletedNotes();
        if (selected) {
            for (const ProactiveInboxItem& note : deleted) {
                if (note.id == *selected)
                    return note;
            }
        }
        if (deleted.isEmpty())
            return std::nullopt;
        return deleted.first();
    }
    if (selected) {
        for (const ProactiveInboxItem& item : vaultVisibleNotes(m_items)) {
            if (item.id == *selected)
                return item;
        }
        return std::nullopt;
    }
    if (!session->searchText().trimmed().isEmpty())
        return std::nullopt;
    const QList<ProactiveInboxItem> notes = sortedFolderNotes();
    if (notes.isEmpty())
        return std::nullopt;
    return notes.first();
}

std::optional<QString> VaultEditorNoteChoice::effectiveNoteID() const
{
    if (const std::optional<ProactiveInboxItem> note = selectedNote()) {
        const QString id = note->id.trimmed();
        if (!id.isEmpty())
            return id;
    }
    if (m_session && m_session->selectedNoteID()) {
        const QString id = m_session->selectedNoteID()->trimmed();
        if (!id.isEmpty())
            return id;
    }
    return std::nullopt;
}

std::optional<QString> VaultEditorNoteChoice::idInView() const
{
    if (!m_session)
        return std::nullopt;
    const std::optional<QString>& selected = m_session->selectedNoteID();
    if (selected && !selected->isEmpty())
        return selected;
    const QList<ProactiveInboxItem> notes = sortedFolderNotes();
    if (notes.isEmpty())
        return std::nullopt;
    return notes.first().id;
}

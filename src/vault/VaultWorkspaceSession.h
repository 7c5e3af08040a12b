#pragma once

#include "activity/ProactiveInboxItem.h"
#include "platform/OwnedTask.h"
#include "vault/VaultChatContext.h"
#include "vault/VaultNoteAttachmentInfo.h"
#include "vault/VaultNoteDetailRecords.h"
#include "vault/VaultWorkspaceModes.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// A folder path without its leading and trailing "/", the form every folder comparison uses.
QString vaultFolderPathTrimmed(const QString& path);

// The shared state of one window's vault workspace (selection, sort, layout, status lines, the
// open note's details) that the navigator, the note editor and the main window read together.
// It starts no work of its own; it only keeps the pending save, which the editor starts.
class VaultWorkspaceSession : public QObject
{
    Q_OBJECT
public:
    // A note found by a library search, to open once the vault workspace shows it.
    struct LibrarySearchOpen
    {
        QString noteID;
        QString projectID;
        bool operator==(const LibrarySearchOpen&) const = default;
    };

    static constexpr const char* editorLayoutKey = "kavo_vault_editor_layout";
    static constexpr const char* markdownSplitVisibilityKey = "kavo_vault_markdown_split_visibility";
    static constexpr const char* projectSortKey = "kavo_vault_sort_projects_v1";
    static constexpr const char* noteSortKey = "kavo_vault_sort_notes_v1";

    // Reads the layout (migrating older values) and the sort modes from the user's settings.
    explicit VaultWorkspaceSession(QObject* parent = nullptr);

    // The localised "Saved" label every comparison uses.
    static QString savedLabel();
    // The localised "Save failed" label: the note's save failed and was not tried again soon.
    static QString saveFailedLabel();

    const std::optional<LibrarySearchOpen>& pendingLibrarySearchOpen() const { return m_pendingLibrarySearchOpen; }
    void setPendingLibrarySearchOpen(const std::optional<LibrarySearchOpen>& value);
    const QString& selectedProjectID() const { return m_selectedProjectID; }
    void setSelectedProjectID(const QString& value);
    const QString& selectedVaultFolderPath() const { return m_selectedVaultFolderPath; }
    void setSelectedVaultFolderPath(const QString& value);
    const std::optional<QString>& selectedNoteID() const { return m_selectedNoteID; }
    void setSelectedNoteID(const std::optional<QString>& value);
    const QString& searchText() const { return m_searchText; }
    void setSearchText(const QString& value);
    // Each real change is stored under its settings key.
    VaultNoteEditorLayout vaultNoteEditorLayout() const { return m_vaultNoteEditorLayout; }
    void setVaultNoteEditorLayout(VaultNoteEditorLayout value);
    VaultProjectSortMode vaultProjectSortMode() const { return m_vaultProjectSortMode; }
    void setVaultProjectSortMode(VaultProjectSortMode value);
    VaultNoteSortMode vaultNoteSortMode() const { return m_vaultNoteSortMode; }
    void setVaultNoteSortMode(VaultNoteSortMode value);
    const QString& saveStatus() const { return m_saveStatus; }
    void setSaveStatus(const QString& value);
    bool showingRecentlyDeleted() const { return m_showingRecentlyDeleted; }
    void setShowingRecentlyDeleted(bool value);
    // The workspace's one status line; the last writer wins.
    const std::optional<QString>& uploadStatus() const { return m_uploadStatus; }
    void setUploadStatus(const std::optional<QString>& value);
    const QStringList& backlinks() const { return m_backlinks; }
    void setBacklinks(const QStringList& value);
    const QList<VaultGraphNeighborRow>& graphNeighbors() const { return m_graphNeighbors; }
    void setGraphNeighbors(const QList<VaultGraphNeighborRow>& value);
    const QList<VaultLinkedMentionRow>& linkedMentions() const { return m_linkedMentions; }
    void setLinkedMentions(const QList<VaultLinkedMentionRow>& value);
    const QList<VaultNoteAttachmentInfo>& vaultNoteAttachments() const { return m_vaultNoteAttachments; }
    void setVaultNoteAttachments(const QList<VaultNoteAttachmentInfo>& value);
    const QHash<QString, double>& vaultAttachmentDisplayWidths() const { return m_vaultAttachmentDisplayWidths; }
    void setVaultAttachmentDisplayWidths(const QHash<QString, double>& value);
    const QString& newProjectName() const { return m_newProjectName; }
    void setNewProjectName(const QString& value);
    bool showNewProjectSheet() const { return m_showNewProjectSheet; }
    void setShowNewProjectSheet(bool value);
    const QString& newVaultFolderName() const { return m_newVaultFolderName; }
    void setNewVaultFolderName(const QString& value);
    bool showNewVaultFolderSheet() const { return m_showNewVaultFolderSheet; }
    void setShowNewVaultFolderSheet(bool value);
    const QString& newVaultFolderProjectID() const { return m_newVaultFolderProjectID; }
    void setNewVaultFolderProjectID(const QString& value);
    const QString& newVaultFolderParentPath() const { return m_newVaultFolderParentPath; }
    void setNewVaultFolderParentPath(const QString& value);
    const std::optional<QString>& pendingPresentVaultGraphNoteID() const { return m_pendingPresentVaultGraphNoteID; }
    void setPendingPresentVaultGraphNoteID(const std::optional<QString>& value);
    // Each new value asks the note editor to present its find bar.
    const std::optional<QUuid>& vaultFindPresentToken() const { return m_vaultFindPresentToken; }
    void setVaultFindPresentToken(const std::optional<QUuid>& value);

    // Plain fields: the open note's detail state, read when the views are drawn for another reason.
    std::optional<QString> vaultNoteDetailLoadedForNoteID;
    std::optional<QString> vaultNoteDetailLoadFailedForNoteID;
    bool pendingVaultSaveAfterDetailLoad = false;
    // A note just made with New Note: its title takes the keys once the editor shows it.
    std::optional<QString> newNoteAwaitingTitle;

    // True without a selected project; else whether the note's section, without leading and
    // trailing "/", is the selected folder path likewise trimmed.
    bool noteMatchesSelectedFolder(const ProactiveInboxItem& note) const;
    void presentNewVaultFolderSheet(const QString& projectID, const QString& parentPath);
    // Leaves Recently Deleted and selects the note's project, folder (its section without
    // leading and trailing "/") and the note.
    void revealNote(const ProactiveInboxItem& note);

    // The vault side chat's scope, read from the selection at the call (a selected note wins
    // over the project): the context object sent for the scope's conversation, the same with
    // display labels for the chat's vault focus, the key that identifies the scope, and the
    // scope with its labels for the pane's header.
    QJsonObject chatContextPayload() const;
    QJsonObject labeledChatContextPayload(const QString& noteTitle, const QString& projectName) const;
    QString chatContextKey() const;
    VaultChatContext chatContext(const QString& noteTitle, const QString& projectName) const;

    // The open note's debounced save, started by the editor and cancelled when it applies a
    // selection again.
    OwnedTask& saveTask() { return m_saveTask; }

signals:
    void pendingLibrarySearchOpenChanged();
    void selectedProjectIDChanged();
    void selectedVaultFolderPathChanged();
    void selectedNoteIDChanged();
    void searchTextChanged();
    void vaultNoteEditorLayoutChanged();
    void vaultProjectSortModeChanged();
    void vaultNoteSortModeChanged();
    void saveStatusChanged();
    void showingRecentlyDeletedChanged();
    void uploadStatusChanged();
    void backlinksChanged();
    void graphNeighborsChanged();
    void linkedMentionsChanged();
    void vaultNoteAttachmentsChanged();
    void vaultAttachmentDisplayWidthsChanged();
    void newProjectNameChanged();
    void showNewProjectSheetChanged();
    void newVaultFolderNameChanged();
    void showNewVaultFolderSheetChanged();
    void newVaultFolderProjectIDChanged();
    void newVaultFolderParentPathChanged();
    void pendingPresentVaultGraphNoteIDChanged();
    void vaultFindPresentTokenChanged();

private:
    std::optional<LibrarySearchOpen> m_pendingLibrarySearchOpen;
    QString m_selectedProjectID;
    QString m_selectedVaultFolderPath;
    std::optional<QString> m_selectedNoteID;
    QString m_searchText;
    VaultNoteEditorLayout m_vaultNoteEditorLayout = VaultNoteEditorLayout::rich;
    VaultProjectSortMode m_vaultProjectSortMode = VaultProjectSortMode::manual;
    VaultNoteSortMode m_vaultNoteSortMode = VaultNoteSortMode::serverOrder;
    QString m_saveStatus;
    bool m_showingRecentlyDeleted = false;
    std::optional<QString> m_uploadStatus;
    QStringList m_backlinks;
    QList<VaultGraphNeighborRow> m_graphNeighbors;
    QList<VaultLinkedMentionRow> m_linkedMentions;
    QList<VaultNoteAttachmentInfo> m_vaultNoteAttachments;
    QHash<QString, double> m_vaultAttachmentDisplayWidths;
    QString m_newProjectName;
    bool m_showNewProjectSheet = false;
    QString m_newVaultFolderName;
    bool m_showNewVaultFolderSheet = false;
    QString m_newVaultFolderProjectID;
    QString m_newVaultFolderParentPath;
    std::optional<QString> m_pendingPresentVaultGraphNoteID;
    std::optional<QUuid> m_vaultFindPresentToken;
    OwnedTask m_saveTask;
};

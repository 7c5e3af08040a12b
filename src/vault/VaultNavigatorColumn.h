#pragma once

#include "activity/CaptureProject.h"
#include "activity/ProactiveInboxItem.h"
#include "app/BackendEndpointRef.h"
#include "platform/OwnedTask.h"
#include "platform/ValueBinding.h"
#include "vault/VaultNavigatorCaches.h"
#include "vault/VaultNavigatorPendingChanges.h"
#include "vault/VaultNavigatorServerSearch.h"
#include "vault/VaultNavigatorViews.h"
#include "vault/VaultNoteOrdering.h"
#include "vault/VaultOutlineRows.h"
#include "vault/VaultRemoteSearchRecords.h"
#include "vault/VaultRowModel.h"
#include "vault/VaultWorkspaceModes.h"

#include <QColor>
#include <QCoroTask>
#include <QFont>
#include <QHash>
#include <QIcon>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <list>
#include <memory>
#include <optional>

class BackendEndpoint;
class InlineSpinner;
class QCheckBox;
class QFrame;
class QMenu;
class QToolButton;
class VaultRowTree;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class QPushButton;
class QShowEvent;
class VaultWorkspaceSession;

// The left column of the vault workspace: the project rail and the note list with paging. It
// reports every user action through the callbacks it is given; the main window does the work.
class VaultNavigatorColumn : public QWidget
{
    Q_OBJECT
public:
    using NoteAction = std::function<void(const ProactiveInboxItem&)>;

    // The column's inputs, in the order the main window supplies them.
    struct Values
    {
        QPointer<VaultWorkspaceSession> session;
        ValueBinding<QList<ProactiveInboxItem>> items;
        QList<CaptureProject> projects;
        bool isLoading = false;
        std::optional<QString> error;
        bool capturesHasMore = false;
        bool capturesLoadingMore = false;
        std::optional<QString> capturesLoadMoreError;
        std::function<void()> onLoadMore;
        BackendEndpointRef backend;
        std::function<void(const QString& projectID)> onLoad;
        NoteAction onDiscuss;
        std::function<void(const ProactiveInboxItem&, const CaptureProject&, const QString& folderPath)> onMove;
        NoteAction onUnfile;
        NoteAction onArchive;
        NoteAction onDelete;
        std::function<void(const QString& name, const std::optional<ProactiveInboxItem>& note)> onCreateProject;
        std::function<QCoro::Task<>(const QString& projectID, const QString& parentPath, const QString& name)>
            onCreateVaultFolder;
        std::function<QCoro::Task<>(const QString& projectID, const QString& path, const QString& newParentPath)>
            onMoveVaultFolder;
        std::function<QCoro::Task<>(const QString& projectID, const QString& path)> onDeleteVaultFolder;
        std::function<QCoro::Task<>(const QString& projectID)> onDeleteVaultProject;
        // Optional: without it the rail cannot be reordered.
        std::function<QCoro::Task<>(const QStringList& projectIDs)> onReorderProjects;
        QList<ProactiveInboxItem> deletedItems;
        bool deletedLoading = false;
        std::optional<QString> deletedError;
        std::function<void()> onLoadDeleted;
        NoteAction onRestore;
        // Tells the user of a refusal where the vault has no note open to say it in (a new note
        // asked for while the backend is not ready).
        std::function<void(const QString& failure)> onRefusal;
        // Return or Enter opened a note: the keys go on into it.
        std::function<void(const QString& noteID)> onOpenedByKeys;
    };

    explicit VaultNavigatorColumn(Values values, QWidget* parent = nullptr);

    static constexpr const char* collapsedFolderIDsKey = "kavo.vaultOutline.collapsedFolderIDs";
    static constexpr const char* searchSemanticKey = "kavo_vault_search_semantic_v1";
    // Bits of the click modifiers the selection rules read (Command is Control here).
    static constexpr Qt::KeyboardModifiers rangeModifier = Qt::ShiftModifier;
    static constexpr Qt::KeyboardModifiers toggleModifier = Qt::ControlModifier;

    // Replaces the inputs and runs the change handlers for what changed.
    void setValues(Values values);

    // Rail row ids: fixed rows, then "p:" + project id, "f:" + project id + ":" + folder path and
    // "n:" + note id.
    static constexpr const char* deletedRowID = "__deleted__";
    static constexpr const char* allNotesRowID = "__all__";

    const Values& values() const { return m_values; }

    // Selection rules that keep the column and the shared session in step.
    bool isSearchActive() const;
    bool isSelectedNoteInProject(const QString& projectID) const;
    void deselectNoteOutsideFolder();
    void reconcileSelectionWithProjects();
    void handlePendingOpenRequest();
    void syncRailSelection();
    // The flat list's notes for the current selection, in the session's note order; worked out
    // again only when what they come from changed.
    QList<ProactiveInboxItem> displayedNotes() const;
    // How many times the displayed notes were worked out.
    int displayedNotesComputeCount() const { return m_noteCaches.displayed.computeCount; }
    // The key work the sorts of the current note list did on this thread (kinds of keys worked
    // out and orders sorted), and how many kinds of keys they found made ahead on a worker.
    int noteSortKeyWorkCount() const;
    int noteSortKeysTakenAhead() const;
    bool noteMatchesSearch(const ProactiveInboxItem& note) const;
    // The rail row id that matches the session's selection.
    QString outlineSelectionID() const;
    void applyRailSelection(const QString& rowID);
    // A plain click on a rail row.
    void selectRow(const QString& rowID);

    // The outline: its fingerprint, the cached rows and the rows the user collapsed.
    QString treeFingerprint() const;
    void rebuildOutlineIfNeeded();
    QList<VaultSidebarRow> outlineRows() const;
    QStringList outlineNoteIDs() const;
    void loadCollapsedFolderIDs();
    void saveCollapsedFolderIDs() const;
    bool outlineRowExpansion(const QString& rowID) const;
    void setOutlineRowExpansion(const QString& rowID, bool expanded);
    const QSet<QString>& collapsedVaultOutlineFolderIDs() const { return m_collapsedVaultOutlineFolderIDs; }
    // The rail's highlight: the drop target first, then the selected row or selected notes.
    std::optional<double> rowHighlightOpacity(const QString& rowID) const;
    void handleRowClick(const QString& rowID, Qt::KeyboardModifiers modifiers);

    // Drag and drop on the rail.
    std::optional<QString> rowDragPayload(const QString& rowID) const;
    QString noteDragPayload(const QString& noteID) const;
    QString dropTargetRowID(const QString& rowID) const;
    bool canDrop(const QString& payload, const QString& rowID) const;
    bool handleDrop(const QString& payload, const QString& rowID);
    void setDropHighlight(const std::optional<QString>& rowID);
    const std::optional<QString>& vaultProjectDropHighlightID() const { return m_vaultProjectDropHighlightID; }

    // The note list: selection, clicks and menus.
    QList<ProactiveInboxItem> selectedNotes() const;
    void selectSingleNote(const std::optional<QString>& noteID);
    void handleNoteClick(const QString& noteID, Qt::KeyboardModifiers modifiers);
    QList<ProactiveInboxItem> contextMenuNotes(const ProactiveInboxItem& note) const;
    void fillNoteContextMenu(const ProactiveInboxItem& note, QMenu* menu);
    // The note menu's Delete: the note itself, or the whole selection it belongs to (asked first).
    void deleteAsTheNoteMenuDoes(const ProactiveInboxItem& note);
    void deleteNotesAsTheMenuDoes(const QList<ProactiveInboxItem>& notes);
    void fillOutlineRowContextMenu(const QString& rowID, QMenu* menu);
    void fillMoveMenu(const QList<ProactiveInboxItem>& notes, QMenu* menu);

    // Deletions waiting for the user's answer, and their confirmations.
    const VaultNavigatorPendingChanges& pendingChanges() const { return m_pending; }
    void setVaultFolderDeleteContext(const std::optional<VaultFolderDeleteConfirmContext>& context);
    void setVaultProjectDeleteContext(const std::optional<VaultProjectDeleteConfirmContext>& context);
    void setPendingBulkDeleteNotes(const QList<ProactiveInboxItem>& notes);
    void confirmFolderDelete(const VaultFolderDeleteConfirmContext& context);
    void confirmProjectDelete(const VaultProjectDeleteConfirmContext& context);
    void confirmBulkDelete();
    QWidget* presentedDialog() const { return m_presentedDialog; }

    // The New Project and New Folder sheets.
    QString newFolderLocationText() const;
    void createProjectFromSheet();
    void createFolderFromSheet();

    // New note in the selected project and folder.
    void createNewNote();
    QToolButton* newNoteButton() const { return m_newNoteButton; }
    QToolButton* newProjectButton() const { return m_newProjectButton; }
    QToolButton* projectSortButton() const { return m_projectSortButton; }
    QToolButton* noteSortButton() const { return m_noteSortButton; }
    QWidget* bulkActionBar() const { return m_bulkBar; }

    // Server search.
    void scheduleServerSearch();
    QList<VaultRemoteSearchNoteGroup> searchResultGroups() const;
    void openSearchHit(const QString& noteID);
    // The hits, state and failure of the newest search.
    const VaultNavigatorServerSearch& serverSearch() const { return m_serverSearch; }
    bool vaultSearchSemanticEnabled() const;
    void setVaultSearchSemanticEnabled(bool enabled);
    // The line over the results: scope or match count ("" while loading without a scope).
    QString searchHeaderText() const;
    // The same line for a search's state, scoped to all notes or to the selected project.
    static QString searchHeaderText(const VaultNavigatorServerSearch& search, bool allNotes);
    QLabel* noteListStateView() const { return m_noteListState; }

    const QString& projectRailListSelection() const { return m_projectRailListSelection; }
    // What the rail list writes when its own selection moves; a clicked note row is kept
    // when the list tries to move on to its folder row.
    void setProjectRailListSelection(const QString& rowID);
    const QSet<QString>& listNoteSelection() const { return m_listNoteSelection; }
    const std::optional<QString>& listNoteAnchor() const { return m_listNoteAnchor; }
    int pendingLibrarySearchLoadAttempts() const { return m_pendingLibrarySearchLoadAttempts; }

    // The owner calls these after changing the data it hands in.
    void itemsChanged();
    void setProjects(const QList<CaptureProject>& projects);
    void setDeletedItems(const QList<ProactiveInboxItem>& items);
    VaultRowTree* railList() const { return m_rail; }
    VaultRowTree* noteList() const { return m_notes; }
    QPushButton* loadMoreButton() const { return m_outlineArea.loadMore; }
    InlineSpinner* loadMoreProgress() const { return m_outlineArea.loadMoreProgress; }
    QLineEdit* noteSearchField() const { return m_searchField; }
    QWidget* recentlyDeletedBanner() const { return m_deletedBanner.row; }
    // The banner's way back to the notes (also Escape), as the rail is hidden meanwhile.
    void leaveRecentlyDeleted();
    QLabel* loadingView() const { return m_outlineArea.loadingView; }
    QWidget* unavailableView() const { return m_outlineArea.unavailableView; }

    static constexpr int vaultToolbarRowHeight = 36;

    bool outlineAnimated() const { return m_outlineAnimated; }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyTheme();
    void applyOutlineMotion();
    void applyLayoutLook();
    QWidget* buildHeaderRow();
    QToolButton* makeToolButton(const QString& symbol, const QString& tip);
    void fillSortMenus();
    void wireRowTrees();
    // After Return opened the note: the keys go on into it, if it is the open one.
    void handOnKeysToNote(const QString& noteID);
    // `movedRows`, when given, says where each row before stands now: the rows only moved.
    void populateRail(const QList<int>& movedRows = {});
    // Whether every rail row measures as the first: so the rail places rows without measuring them.
    bool railRowsMeasureAlike();
    void updateRailLook();
    QVariant railRowData(const VaultRowModel::Row& row, int column, int role) const;
    QVariant noteRowData(const VaultRowModel::Row& row, int column, int role) const;
    // The displayed notes as positions into the list they come from, and their ids.
    const VaultOrderedNotes& shownNotes() const;
    const QStringList& displayedNoteIDs() const;
    // The ids of the displayed notes the selection was last reconciled with.
    const QStringList& lastShownNoteIDs() const;
    bool wasShown(const QString& noteID) const;
    // The visible notes in the session's note order: the outline and the flat list share one sort.
    const VaultOrderedNotes& sortedVisibleNotes() const;
    void refreshRowHighlights();
    void populateNoteList();
    void keepFocusInNoteList();
    void populateSearchResults();
    void updateBulkBar();
    void updateHeaderTools();
    void projectsChanged();
    void performProjectDrop(const QString& projectID, const QString& targetRowID);
    void performNoteDrop(const QStringList& noteIDs, const QString& targetRowID);
    void moveNote(const QString& noteID, const QString& targetRowID);
    void performFolderDrop(const QString& payload, const QString& targetRowID);
    void openNote(const ProactiveInboxItem& note);
    void presentFolderDeleteDialog();
    void presentProjectDeleteDialog();
    void presentBulkDeleteDialog();
    void presentNewProjectSheet();
    void presentNewFolderSheet();
    bool folderSheetDraftWasCreated(const VaultFolderSheetDraft& draft) const;
    void restoreFolderSheetDraft();
    // A new note the backend refused (a full disk): opened under a local id, with why.
    void openUnstoredNewNote(const QString& failure);
    void finishNewNote(const std::optional<QString>& noteID, const std::optional<QJsonObject>& capture);
    QCoro::Task<> runNewNote(CancelToken token);
    QCoro::Task<> runVaultServerSearch(CancelToken token, QString query, bool semantic);
    void resetServerSearch();
    void buildSearchFieldAndBanner(QVBoxLayout* layout);
    // Search field or banner, and which body shows: rail, flat list, progress or failure.
    void updateBody();
    void connectSessionHandlers();
    void runStartup();
    void syncRailSelectionLater();
    void displayedNotesMaybeChanged();
    void reconcileListSelection();
    void clearListSelection();
    void selectListNote(const QString& noteID);
    // Runs the server search again for the new scope while a search is active.
    void refreshSearch();
    std::optional<ProactiveInboxItem> loadedCapture(const QString& noteID) const;
    VaultWorkspaceSession* session() const;
    // Whether two lists share their data. A cache keeps the list it was made from, so a list the
    // owner changed since was copied first and is another one.
    static bool sameNoteList(const QList<ProactiveInboxItem>& a, const QList<ProactiveInboxItem>& b);

    Values m_values;
    QLabel* m_title = nullptr;
    QWidget* m_searchRow = nullptr;
    QLineEdit* m_searchField = nullptr;
    VaultNavigatorDeletedBannerViews m_deletedBanner;
    VaultNavigatorOutlineAreaViews m_outlineArea;
    VaultRowTree* m_rail = nullptr;
    VaultRowTree* m_notes = nullptr;
    QWidget* m_bulkBar = nullptr;
    QLabel* m_bulkCount = nullptr;
    QPushButton* m_bulkRestore = nullptr;
    QToolButton* m_bulkMove = nullptr;
    QPushButton* m_bulkDelete = nullptr;
    QToolButton* m_projectSortButton = nullptr;
    QToolButton* m_newProjectButton = nullptr;
    QToolButton* m_noteSortButton = nullptr;
    QToolButton* m_newNoteButton = nullptr;
    QWidget* m_searchHeader = nullptr;
    QLabel* m_searchHeaderText = nullptr;
    QCheckBox* m_semanticSwitch = nullptr;
    QLabel* m_searchScanNotice = nullptr;
    QLabel* m_searchErrorText = nullptr;
    QWidget* m_wikilinkRow = nullptr;
    QLabel* m_wikilinkHint = nullptr;
    QPushButton* m_wikilinkButton = nullptr;
    QLabel* m_deletedErrorText = nullptr;
    QLabel* m_noteListState = nullptr;
    QPointer<QWidget> m_presentedDialog;

    QString m_projectRailListSelection = QString::fromLatin1(allNotesRowID);
    std::optional<QString> m_projectRailUserPick;
    QSet<QString> m_listNoteSelection;
    std::optional<QString> m_listNoteAnchor;
    int m_pendingLibrarySearchLoadAttempts = 0;
    qsizetype m_lastItemCount = 0;
    VaultOrderedNotes m_lastShownNotes;
    mutable std::optional<QStringList> m_lastShownNoteIDs;
    // What the note lists and the outline were worked out from, kept until that changes.
    mutable VaultNavigatorNoteCaches m_noteCaches;
    VaultNavigatorRailCache m_railCache;
    // What the note list's rows show.
    VaultNavigatorListedRows m_listed;


    QSet<QString> m_collapsedVaultOutlineFolderIDs;
    QString m_lastVaultTreeFingerprint;
    std::optional<QString> m_vaultProjectDropHighlightID;
    bool m_populatingRail = false;
    bool m_outlineAnimated = false;


    VaultNavigatorPendingChanges m_pending;

    // Folder and project deletions, creations and reorders run to their end; new notes too.
    std::list<OwnedTask> m_detachedTasks;
    // The server search; its waiting search is cancelled before the detached tasks go.
    VaultNavigatorServerSearch m_serverSearch;
    // The sort keys of a new note list's other orders, made on a worker for its later sorts.
    mutable OwnedTask m_noteSortKeysAhead;
};

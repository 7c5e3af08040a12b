#pragma once

#include "activity/CaptureProject.h"
#include "activity/ProactiveInboxItem.h"
#include "platform/ValueBinding.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class PythonBackend;
class QFrame;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class QListWidget;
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
        QPointer<PythonBackend> backend;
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
    };

    explicit VaultNavigatorColumn(Values values, QWidget* parent = nullptr);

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
    // The flat list's notes for the current selection, in the session's note order.
    QList<ProactiveInboxItem> displayedNotes() const;
    bool noteMatchesSearch(const ProactiveInboxItem& note) const;
    // The rail row id that matches the session's selection.
    QString outlineSelectionID() const;
    void applyRailSelection(const QString& rowID);
    // A plain click on a rail row.
    void selectRow(const QString& rowID);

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
    QListWidget* railList() const { return m_rail; }
    QListWidget* noteList() const { return m_notes; }
    QPushButton* loadMoreButton() const { return m_loadMore; }
    QLineEdit* noteSearchField() const { return m_searchField; }
    QWidget* recentlyDeletedBanner() const { return m_deletedBannerRow; }
    QLabel* loadingView() const { return m_loadingView; }
    QWidget* unavailableView() const { return m_unavailableView; }

    static constexpr int vaultToolbarRowHeight = 36;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyTheme();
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

    Values m_values;
    QLabel* m_title = nullptr;
    QWidget* m_searchRow = nullptr;
    QLineEdit* m_searchField = nullptr;
    QWidget* m_deletedBannerRow = nullptr;
    QFrame* m_deletedBanner = nullptr;
    QLabel* m_deletedBannerSymbol = nullptr;
    QLabel* m_deletedBannerText = nullptr;
    QWidget* m_loadMoreRow = nullptr;
    QLabel* m_loadingView = nullptr;
    QWidget* m_unavailableView = nullptr;
    QLabel* m_unavailableSymbol = nullptr;
    QLabel* m_unavailableTitle = nullptr;
    QLabel* m_unavailableDescription = nullptr;
    QListWidget* m_rail = nullptr;
    QListWidget* m_notes = nullptr;
    QPushButton* m_loadMore = nullptr;
    QLabel* m_loadMoreError = nullptr;

    QString m_projectRailListSelection = QString::fromLatin1(allNotesRowID);
    std::optional<QString> m_projectRailUserPick;
    QSet<QString> m_listNoteSelection;
    std::optional<QString> m_listNoteAnchor;
    int m_pendingLibrarySearchLoadAttempts = 0;
    qsizetype m_lastItemCount = 0;
    QStringList m_lastDisplayedNoteIDs;
};

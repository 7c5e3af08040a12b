#pragma once

#include "activity/CaptureProject.h"
#include "activity/ProactiveInboxItem.h"
#include "platform/ValueBinding.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class PythonBackend;
class QLabel;
class QListWidget;
class QPushButton;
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

    const Values& values() const { return m_values; }
    QListWidget* railList() const { return m_rail; }
    QListWidget* noteList() const { return m_notes; }
    QPushButton* loadMoreButton() const { return m_loadMore; }

private:
    void applyTheme();

    Values m_values;
    QLabel* m_title = nullptr;
    QLabel* m_status = nullptr;
    QListWidget* m_rail = nullptr;
    QListWidget* m_notes = nullptr;
    QPushButton* m_loadMore = nullptr;
    QLabel* m_loadMoreError = nullptr;
};

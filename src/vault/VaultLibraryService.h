#pragma once

#include "activity/CaptureOperations.h"
#include "activity/ProactiveInboxItem.h"
#include "app/BackendEndpointRef.h"
#include "platform/OwnedTask.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class BackendEndpoint;

// The vault library's folder, project and note changes as the vault workspace asks for them.
// Each reads the backend's address when asked and goes out through the activity model's
// operations; a refusal is reported in the user's words, and a change the workspace must show
// asks for its reload. Without a backend nothing is sent and nothing is reported.
class VaultLibraryService
{
public:
    struct Hooks
    {
        std::function<void(const QString& failure)> reportFailure;
        // The workspace shows the library again (its selected project).
        std::function<void()> reloadWorkspace;
    };

    // `operations` outlives the service (the window owns both).
    VaultLibraryService(BackendEndpointRef endpoint, const CaptureOperations* operations, Hooks hooks);

    // A blank name sends nothing; a created folder reloads the workspace, a refused one does not.
    QCoro::Task<> createFolder(CancelToken token, QString projectID, QString parentPath, QString name) const;
    // Moves and deletes reload the workspace whatever the answer.
    QCoro::Task<> moveFolder(CancelToken token, QString projectID, QString folderPath, QString newParentPath) const;
    QCoro::Task<> deleteFolder(CancelToken token, QString projectID, QString folderPath) const;
    QCoro::Task<> deleteProject(CancelToken token, QString projectID) const;
    // A refused order is followed by the projects as the backend keeps them.
    QCoro::Task<> reorderProjects(CancelToken token, QStringList projectIDs) const;
    // True when the backend kept the note; the workspace's lists are read again then.
    QCoro::Task<bool> saveNote(CancelToken token, ProactiveInboxItem item, QString title, QString body, QStringList tags,
                               std::optional<QStringList> attachmentRefs) const;

    // The projects, then the workspace scoped to `projectID` (all projects when empty).
    QCoro::Task<> reloadWorkspace(CancelToken token, QUrl baseURL, QString projectID) const;
    QCoro::Task<> loadMoreCaptures(CancelToken token, QUrl baseURL, QString projectID) const;

private:
    std::optional<QUrl> baseURL() const;
    QString authToken() const;
    void report(const QString& failure) const;
    void reload() const;

    BackendEndpointRef m_endpoint;
    const CaptureOperations* m_operations;
    Hooks m_hooks;
};

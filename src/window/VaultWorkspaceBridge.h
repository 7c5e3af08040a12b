#pragma once

#include "activity/CaptureOperations.h"
#include "activity/ProactiveInboxItem.h"
#include "app/BackendEndpointRef.h"
#include "platform/OwnedTask.h"
#include "vault/VaultLibraryService.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <list>
#include <optional>

class ActivityViewModel;
class AppState;
class BackendEndpoint;
class InboxActions;
class SidebarColumnView;
class VaultWorkspaceReloadGate;
class VaultWorkspaceSession;
class QWidget;

// The main window's side of the vault workspace: the editor body and the sidebar's navigator
// column, the workspace reloads (one at a time, bursts of "notes changed" folded by the reload
// gate), the library search hand-off and the folder, project and note changes of the library.
class VaultWorkspaceBridge : public QObject
{
    Q_OBJECT
public:
    // What the bridge needs of the window.
    struct Context
    {
        BackendEndpointRef endpoint;
        QPointer<AppState> appState;
        QPointer<ActivityViewModel> activity;
        QPointer<VaultWorkspaceSession> session;
        // The window's note operations; they outlive the bridge's work.
        const CaptureOperations* operations = nullptr;
        // The note actions of the editor and the navigator.
        QPointer<InboxActions> inbox;
        // The widget that holds the editor body, and the sidebar that takes the navigator.
        QWidget* host = nullptr;
        std::function<SidebarColumnView*()> sidebar;
        std::function<void(const QString& message)> showFailure;
        std::function<void()> showChatPane;
        std::function<bool()> isVaultInFront;
        std::function<void()> bringVaultToFront;
        std::function<bool()> backendIsReady;
    };

    VaultWorkspaceBridge(Context context, QObject* parent = nullptr);
    ~VaultWorkspaceBridge() override;

    // The project's notes and the projects again; a newer reload replaces a running one.
    void reload(const QString& projectID);
    void reloadSelectedProject();
    // The editor body, made the first time it is asked for (it mounts the navigator column too).
    QWidget* editorBody();
    // Subscribes the reload gate again, replacing the last subscription.
    void bindReloadGate();
    // A "notes changed" notification; a capture row it carries may be applied without a reload.
    void handleVaultWorkspaceShouldReload(const QVariantMap& userInfo);

    QCoro::Task<> createVaultFolder(QString projectID, QString parentPath, QString name);
    QCoro::Task<> moveVaultFolder(QString projectID, QString folderPath, QString newParentPath);
    QCoro::Task<> deleteVaultFolder(QString projectID, QString folderPath);
    QCoro::Task<> deleteVaultProject(QString projectID);
    QCoro::Task<> reorderVaultProjects(QStringList projectIDs);
    QCoro::Task<bool> saveVaultNote(ProactiveInboxItem item, QString title, QString body, QStringList tags,
                                    std::optional<QStringList> attachmentRefs);

private:
    std::optional<QUrl> baseURL() const;
    void handleReloadBatch(const std::optional<QJsonObject>& captureRow);
    void handleLibrarySearchPending();
    void discussNote(const QString& noteID);
    void loadMoreCaptures();
    // Awaits a library change that runs on the bridge's token; a cancelled one just ends.
    QCoro::Task<> runChange(QCoro::Task<> change);

    const Context m_context;
    const VaultLibraryService m_service;
    VaultWorkspaceReloadGate* m_reloadGate = nullptr;
    QPointer<QWidget> m_editorBody;
    CancelToken m_token;
    std::list<OwnedTask> m_loadMoreTasks; // each page load runs to its end
    OwnedTask m_reloadTask;
};

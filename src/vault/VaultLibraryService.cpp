#include "vault/VaultLibraryService.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendEndpointRef.h"
#include "platform/Log.h"

KAVO_LOGGING_CATEGORY(lcVaultLibraryService, "VaultLibraryService")

VaultLibraryService::VaultLibraryService(BackendEndpointRef endpoint, const CaptureOperations* operations,
                                         Hooks hooks)
    : m_endpoint(std::move(endpoint))
    , m_operations(operations)
    , m_hooks(std::move(hooks))
{
}

std::optional<QUrl> VaultLibraryService::baseURL() const
{
    return m_endpoint ? baseURLOf(m_endpoint) : std::nullopt;
}

QString VaultLibraryService::authToken() const
{
    return m_endpoint ? endpointAuthToken(m_endpoint) : QString();
}

void VaultLibraryService::report(const QString& failure) const
{
    if (m_hooks.reportFailure)
        m_hooks.reportFailure(failure);
}

void VaultLibraryService::reload() const
{
    if (m_hooks.reloadWorkspace)
        m_hooks.reloadWorkspace();
}

QCoro::Task<> VaultLibraryService::createFolder(CancelToken token, QString projectID, QString parentPath, QString name) const
{
    // Line breaks count as white space.
    const QString folderName = name.trimmed();
    if (folderName.isEmpty())
        co_return;
    const std::optional<QUrl> url = baseURL();
    if (!url)
        co_return;
    QCoro::Task<bool> creating = CaptureOperations::run(m_operations->createVaultFolder, false, token, *url, authToken(),
                                                        projectID, parentPath, folderName);
    const bool created = co_await token.task(std::move(creating));
    if (!created) {
        report(QStringLiteral("Could not create the folder."));
        co_return;
    }
    reload();
}

QCoro::Task<> VaultLibraryService::moveFolder(CancelToken token, QString projectID, QString folderPath,
                                              QString newParentPath) const
{
    const std::optional<QUrl> url = baseURL();
    if (!url)
        co_return;
    QCoro::Task<bool> moving = CaptureOperations::run(m_operations->moveVaultFolder, false, token, *url, authToken(),
                                                      projectID, folderPath, newParentPath);
    const bool moved = co_await token.task(std::move(moving));
    if (!moved)
        report(QStringLiteral("Could not move the folder."));
    reload();
}

QCoro::Task<> VaultLibraryService::deleteFolder(CancelToken token, QString projectID, QString folderPath) const
{
    const std::optional<QUrl> url = baseURL();
    if (!url)
        co_return;
    QCoro::Task<bool> deleting = CaptureOperations::run(m_operations->deleteVaultFolder, false, token, *url, authToken(),
                                                        projectID, folderPath);
    const bool deleted = co_await token.task(std::move(deleting));
    if (!deleted)
        report(QStringLiteral("Could not delete the folder."));
    reload();
}

QCoro::Task<> VaultLibraryService::deleteProject(CancelToken token, QString projectID) const
{
    const std::optional<QUrl> url = baseURL();
    if (!url)
        co_return;
    QCoro::Task<bool> deleting =
        CaptureOperations::run(m_operations->deleteCaptureProject, false, token, *url, authToken(), projectID);
    const bool deleted = co_await token.task(std::move(deleting));
    if (!deleted)
        report(QStringLiteral("Could not delete the project."));
    reload();
}

QCoro::Task<> VaultLibraryService::reorderProjects(CancelToken token, QStringList projectIDs) const
{
    const std::optional<QUrl> url = baseURL();
    if (!url)
        co_return;
    QCoro::Task<bool> reordering =
        CaptureOperations::run(m_operations->reorderCaptureProjects, false, token, *url, authToken(), projectIDs);
    const bool reordered = co_await token.task(std::move(reordering));
    if (reordered)
        co_return;
    report(QStringLiteral("Could not reorder projects."));
    QCoro::Task<> fetching = CaptureOperations::runVoid(m_operations->fetchCaptureProjects, token, *url, authToken());
    co_await token.task(std::move(fetching));
}

QCoro::Task<bool> VaultLibraryService::saveNote(CancelToken token, ProactiveInboxItem item, QString title, QString body,
                                                QStringList tags, std::optional<QStringList> attachmentRefs) const
{
    const std::optional<QUrl> url = baseURL();
    if (!url)
        co_return false;
    QCoro::Task<bool> updating = CaptureOperations::run(m_operations->updateCapture, false, token, *url, authToken(),
                                                        item.id, title, body, tags, attachmentRefs);
    const bool updated = co_await token.task(std::move(updating));
    if (!updated) {
        qCCritical(lcVaultLibraryService).noquote() << "Failed to update capture" << Log::privateValue(item.id);
        report(QStringLiteral("Could not save the note."));
        co_return false;
    }
    QCoro::Task<> reloading = CaptureOperations::runVoid(m_operations->fetchPatternWorkspace, token, *url, authToken(),
                                                         QString(), QStringList());
    co_await token.task(std::move(reloading));
    co_return true;
}

QCoro::Task<> VaultLibraryService::reloadWorkspace(CancelToken token, QUrl baseURL, QString projectID) const
{
    QCoro::Task<> projects = CaptureOperations::runVoid(m_operations->fetchCaptureProjects, token, baseURL, authToken());
    co_await token.task(std::move(projects)); // a newer reload cancels this one here
    QStringList scoped;
    if (!projectID.isEmpty())
        scoped.append(projectID);
    QCoro::Task<> workspace = CaptureOperations::runVoid(m_operations->fetchPatternWorkspace, token, baseURL, authToken(),
                                                         QString(), scoped);
    co_await token.task(std::move(workspace));
}

QCoro::Task<> VaultLibraryService::loadMoreCaptures(CancelToken token, QUrl baseURL, QString projectID) const
{
    QCoro::Task<> loading =
        CaptureOperations::runVoid(m_operations->loadMoreWorkspaceCaptures, token, baseURL, authToken(), projectID);
    co_await token.task(std::move(loading));
}

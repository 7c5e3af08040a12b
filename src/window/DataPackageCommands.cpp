#include "window/DataPackageCommands.h"

#include "app/AppCommands.h"
#include "app/AppState.h"
#include "app/BackendEndpointCalls.h"
#include "app/BackendEndpointRef.h"
#include "app/KavoNotifications.h"
#include "app/PythonBackend.h"
#include "app/VaultWorkspaceReload.h"
#include "platform/DeviceOwnerAuthenticator.h"
#include "platform/Notifications.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QStringList>

namespace {

const QString kImportFailedTitle = QStringLiteral("Import Failed");
const QString kExportFailedTitle = QStringLiteral("Export Failed");
const QString kImportFallback = QStringLiteral("Could not import bundle.");

} // namespace

DataPackageCommands::DataPackageCommands(DataCommandPrompter* prompter, QObject* parent)
    : QObject(parent)
    , m_prompter(prompter)
{
}

DataCommandPrompter& DataPackageCommands::ask() const
{
    if (!m_prompter)
        throw TaskCancelled{};
    return *m_prompter;
}

void DataPackageCommands::launch(Command command, AppState* state)
{
    QPointer<AppState> target = state;
    BackendEndpointRef backend;
    if (state && state->backend)
        backend = endpointOf(state->backend);
    m_tasks.launch([this, command, target, backend](CancelToken token) { return (this->*command)(token, target, backend); });
}

QCoro::Task<> DataPackageCommands::reloadReplacedData(CancelToken token, QPointer<AppState> state)
{
    // The backend's store was replaced, the vault's notes with it: an open note must not go on
    // showing, and saving, what is no longer there.
    postVaultWorkspaceShouldReload();
    if (state && state->commands()->onLoadConversations) {
        const AppCommands::AsyncAction reload = state->commands()->onLoadConversations;
        co_await token.task(reload());
    }
    // Told once the conversations listed are the restored ones.
    Notifications::post(KavoNotification::backendDataReplaced);
}

QCoro::Task<> DataPackageCommands::createBackup(CancelToken token, QPointer<AppState> state, BackendEndpointRef backend)
{
    Q_UNUSED(state);
    // "Choose Another Folder" starts over from the backend gate.
    while (true) {
        const std::optional<BackendConnection> connection = DataCommandFrame::backendGate(backend);
        if (!connection)
            co_return;
        const std::optional<QString> folder = co_await token.task(ask().chooseBackupFolder(token));
        if (!folder)
            co_return;
        if (QFileInfo::exists(QDir(*folder).filePath(backupFileName))) {
            const DataCommandPrompter::BackupExistsChoice choice = co_await token.task(ask().confirmBackupExists(token));
            if (choice == DataCommandPrompter::BackupExistsChoice::Cancel)
                co_return;
            if (choice == DataCommandPrompter::BackupExistsChoice::ChooseAnotherFolder)
                continue;
        }
        const QJsonObject body{{QStringLiteral("path"), *folder}};
        const DataCommandReply reply
            = co_await token.task(DataCommandFrame::postBackendJSON(token, *connection, QStringLiteral("backup/create"), body));
        if (!reply.isSuccess()) {
            const QString text = DataCommandFrame::failureText(reply.body, true, QStringLiteral("Could not create backup."));
            co_await token.task(ask().showInfoAlert(token, QStringLiteral("Backup Failed"), text));
        }
        co_return;
    }
}

QCoro::Task<> DataPackageCommands::restoreBackup(CancelToken token, QPointer<AppState> state, BackendEndpointRef backend)
{
    const std::optional<BackendConnection> connection = DataCommandFrame::backendGate(backend);
    if (!connection)
        co_return;
    const std::optional<QString> item = co_await token.task(ask().chooseRestoreItem(token));
    if (!item)
        co_return;
    // The restore replaces the whole store, notes and board with the chats: nothing goes before
    // the user says so.
    if (!co_await token.task(ask().confirmRestore(token)))
        co_return;
    const QJsonObject body{{QStringLiteral("path"), *item}};
    const DataCommandReply reply
        = co_await token.task(DataCommandFrame::postBackendJSON(token, *connection, QStringLiteral("backup/restore"), body));
    if (reply.isSuccess()) {
        co_await token.task(reloadReplacedData(token, state));
        // What was replaced is only found again if the user is told where it went.
        const QString kept = reply.body.value(QStringLiteral("kept")).toString();
        if (!kept.isEmpty())
            co_await token.task(ask().showInfoAlert(token, DataCommandPrompter::restoredTitle(),
                                                    DataCommandPrompter::restoredMessage(kept)));
        co_return;
    }
    const QString text = DataCommandFrame::failureText(reply.body, true, QStringLiteral("Could not restore backup."));
    co_await token.task(ask().showInfoAlert(token, QStringLiteral("Restore Failed"), text));
}

QCoro::Task<> DataPackageCommands::exportPackage(CancelToken token, BackendEndpointRef backend, QString reason,
                                                 QString path, QString defaultName, QString fallback, bool askForKey)
{
    if (!co_await token.task(requireDeviceOwnerAuth(reason)))
        co_return;
    const std::optional<BackendConnection> connection = DataCommandFrame::backendGate(backend);
    if (!connection)
        co_return;
    std::optional<bool> includeKey;
    if (askForKey) {
        includeKey = co_await token.task(ask().askIncludeEncryptionKey(token));
        if (!includeKey)
            co_return;
    }
    const std::optional<QString> file
        = co_await token.task(ask().chooseSaveFile(token, defaultName, DataCommandPrompter::FileKind::Zip));
    if (!file)
        co_return;
    QJsonObject body{{QStringLiteral("path"), *file}};
    if (includeKey)
        body.insert(QStringLiteral("include_encryption_key"), *includeKey);
    const DataCommandReply reply = co_await token.task(DataCommandFrame::postBackendJSON(token, *connection, path, body));
    if (!reply.isSuccess()) {
        const QString text = DataCommandFrame::failureText(reply.body, true, fallback);
        co_await token.task(ask().showInfoAlert(token, kExportFailedTitle, text));
        co_return;
    }
    // A package the backend left readable by others is not kept.
    if (!DataCommandFrame::restrictFileToOwner(*file)) {
        QFile::remove(*file);
        co_await token.task(ask().showInfoAlert(token, kExportFailedTitle, DataCommandFrame::unrestrictedExportText()));
    }
}

QCoro::Task<> DataPackageCommands::exportAgentPackage(CancelToken token, QPointer<AppState> state, BackendEndpointRef backend)
{
    Q_UNUSED(state);
    co_await token.task(exportPackage(token, backend, QStringLiteral("Export agent package"), QStringLiteral("agent/export"),
                                      agentPackageName, QStringLiteral("Could not export agent package."), false));
}

QCoro::Task<> DataPackageCommands::exportMigrationPackage(CancelToken token, QPointer<AppState> state,
                                                          BackendEndpointRef backend)
{
    Q_UNUSED(state);
    co_await token.task(exportPackage(token, backend, QStringLiteral("Export migration package"),
                                      QStringLiteral("migration/export"), migrationPackageName,
                                      QStringLiteral("Could not export migration package."), true));
}

QCoro::Task<> DataPackageCommands::importPackage(CancelToken token, QPointer<AppState> state, BackendEndpointRef backend,
                                                 QString reason, QString path)
{
    if (!co_await token.task(requireDeviceOwnerAuth(reason)))
        co_return;
    const std::optional<BackendConnection> connection = DataCommandFrame::backendGate(backend);
    if (!connection)
        co_return;
    const std::optional<QString> file = co_await token.task(ask().chooseOpenFile(token, DataCommandPrompter::FileKind::Zip));
    if (!file)
        co_return;
    co_await token.task(importBundle(token, state, *connection, path, *file));
}

QCoro::Task<> DataPackageCommands::importAgentPackage(CancelToken token, QPointer<AppState> state, BackendEndpointRef backend)
{
    co_await token.task(importPackage(token, state, backend, QStringLiteral("Import agent package"), QStringLiteral("agent/import")));
}

QCoro::Task<> DataPackageCommands::importMigrationPackage(CancelToken token, QPointer<AppState> state,
                                                          BackendEndpointRef backend)
{
    co_await token.task(
        importPackage(token, state, backend, QStringLiteral("Import migration package"), QStringLiteral("migration/import")));
}

QCoro::Task<> DataPackageCommands::importBundle(CancelToken token, QPointer<AppState> state, BackendConnection connection,
                                                QString importPath, QString packagePath)
{
    QJsonObject body{{QStringLiteral("path"), packagePath}, {QStringLiteral("confirm_overwrite"), false}};
    DataCommandReply reply = co_await token.task(DataCommandFrame::postBackendJSON(token, connection, importPath, body));
    if (reply.status == 409) {
        if (!co_await token.task(ask().confirmOverwrite(token)))
            co_return;
        body.insert(QStringLiteral("confirm_overwrite"), true);
        reply = co_await token.task(DataCommandFrame::postBackendJSON(token, connection, importPath, body));
    }
    if (!reply.isSuccess()) {
        const QString text = DataCommandFrame::failureText(reply.body, false, kImportFallback);
        co_await token.task(ask().showInfoAlert(token, kImportFailedTitle, text));
        co_return;
    }
    co_await token.task(reloadReplacedData(token, state));
    const std::optional<QString> warnings = joinedWarnings(reply.body);
    if (warnings)
        co_await token.task(ask().showInfoAlert(token, QStringLiteral("Import Completed with Warnings"), *warnings));
}

std::optional<QString> DataPackageCommands::joinedWarnings(const QJsonObject& reply)
{
    const QJsonValue value = reply.value(QStringLiteral("warnings"));
    if (!value.isArray() || value.toArray().isEmpty())
        return std::nullopt;
    QStringList warnings;
    for (const QJsonValue& warning : value.toArray()) {
        if (!warning.isString())
            return std::nullopt;
        warnings.append(warning.toString());
    }
    return warnings.join(QStringLiteral("\n- "));
}

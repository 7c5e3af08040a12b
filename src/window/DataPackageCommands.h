#pragma once

#include "app/BackendEndpointRef.h"
#include "window/DataCommandFrame.h"
#include "window/DataCommandPrompter.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class AppState;
class BackendEndpoint;

// The File menu's backup, restore and package commands: the user picks a place, the backend
// does the work at that path, and the outcome is told in alerts. Backup and restore ask for no
// device-owner check; the four package commands ask every time.
class DataPackageCommands : public QObject
{
    Q_OBJECT
public:
    using Command = QCoro::Task<> (DataPackageCommands::*)(CancelToken, QPointer<AppState>, BackendEndpointRef);

    explicit DataPackageCommands(DataCommandPrompter* prompter, QObject* parent = nullptr);

    // Starts `command` for `state` and its backend; nothing waits for it.
    void launch(Command command, AppState* state);

    QCoro::Task<> createBackup(CancelToken token, QPointer<AppState> state, BackendEndpointRef backend);
    QCoro::Task<> restoreBackup(CancelToken token, QPointer<AppState> state, BackendEndpointRef backend);
    QCoro::Task<> exportAgentPackage(CancelToken token, QPointer<AppState> state, BackendEndpointRef backend);
    QCoro::Task<> importAgentPackage(CancelToken token, QPointer<AppState> state, BackendEndpointRef backend);
    QCoro::Task<> exportMigrationPackage(CancelToken token, QPointer<AppState> state, BackendEndpointRef backend);
    QCoro::Task<> importMigrationPackage(CancelToken token, QPointer<AppState> state, BackendEndpointRef backend);

    // The import conversation both imports share: ask the backend, confirm an overwrite once,
    // reload the conversations, show the warnings.
    QCoro::Task<> importBundle(CancelToken token, QPointer<AppState> state, BackendConnection connection,
                               QString importPath, QString packagePath);

    // The warnings of an import reply as the alert shows them; nothing when there are none or
    // they are not all strings.
    static std::optional<QString> joinedWarnings(const QJsonObject& reply);

    static inline const QString backupFileName = QStringLiteral("chats_backup.db");
    static inline const QString agentPackageName = QStringLiteral("kavo_agent_export.zip");
    static inline const QString migrationPackageName = QStringLiteral("kavo_migration_export.zip");

    DataCommandTasks& tasks() { return m_tasks; }

private:
    QCoro::Task<> exportPackage(CancelToken token, BackendEndpointRef backend, QString reason, QString path,
                                QString defaultName, QString fallback, bool askForKey);
    QCoro::Task<> importPackage(CancelToken token, QPointer<AppState> state, BackendEndpointRef backend,
                                QString reason, QString path);
    QCoro::Task<> reloadReplacedData(CancelToken token, QPointer<AppState> state);
    // The prompter; a command whose prompter is gone ends silently.
    DataCommandPrompter& ask() const;

    QPointer<DataCommandPrompter> m_prompter;
    DataCommandTasks m_tasks;
};

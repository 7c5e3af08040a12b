#pragma once

#include "app/BackendEndpointRef.h"
#include "window/DataCommandFrame.h"
#include "window/DataCommandPrompter.h"

#include <QObject>
#include <QPointer>
#include <QString>

class AppState;
class BackendEndpoint;

// "Export Encryption Key..." and "Import Encryption Key...": the chat encryption key carried by
// hand as a small text file. The key is never logged, shown or kept beyond the command.
class EncryptionKeyCommands : public QObject
{
    Q_OBJECT
public:
    using Command = QCoro::Task<> (EncryptionKeyCommands::*)(CancelToken, QPointer<AppState>, BackendEndpointRef);

    explicit EncryptionKeyCommands(DataCommandPrompter* prompter, QObject* parent = nullptr);

    void launch(Command command, AppState* state);

    QCoro::Task<> exportEncryptionKey(CancelToken token, QPointer<AppState> state, BackendEndpointRef backend);
    QCoro::Task<> importEncryptionKey(CancelToken token, QPointer<AppState> state, BackendEndpointRef backend);

    static inline const QString keyFileName = QStringLiteral("kavo_encryption_key.txt");
    // Larger files are no key file and are not read.
    static constexpr qint64 kMaxKeyFileBytes = 64 * 1024;

    DataCommandTasks& tasks() { return m_tasks; }

private:
    DataCommandPrompter& ask() const;

    QPointer<DataCommandPrompter> m_prompter;
    DataCommandTasks m_tasks;
};

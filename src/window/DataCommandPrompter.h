#pragma once

#include "platform/OwnedTask.h"

#include <QObject>
#include <QString>

#include <optional>

// The panels and alerts of the File menu's data commands. The dialog form asks the user with
// window-modal dialogs; tests script the answers.
class DataCommandPrompter : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    enum class FileKind { Zip, PlainText, Json, Markdown };
    enum class BackupExistsChoice { Overwrite, ChooseAnotherFolder, Cancel };

    // A folder to write a backup into ("Backup Here"); nothing when cancelled.
    virtual QCoro::Task<std::optional<QString>> chooseBackupFolder(CancelToken token) = 0;
    // A backup file or folder to restore from ("Restore"); nothing when cancelled.
    virtual QCoro::Task<std::optional<QString>> chooseRestoreItem(CancelToken token) = 0;
    // Where to save a file of `kind`, suggesting `defaultName`; nothing when cancelled.
    virtual QCoro::Task<std::optional<QString>> chooseSaveFile(CancelToken token, QString defaultName, FileKind kind) = 0;
    // One existing file of `kind`; nothing when cancelled.
    virtual QCoro::Task<std::optional<QString>> chooseOpenFile(CancelToken token, FileKind kind) = 0;

    // "Backup Already Exists".
    virtual QCoro::Task<BackupExistsChoice> confirmBackupExists(CancelToken token) = 0;
    // "Include Chat Encryption Key?": true to include, false to keep it separate, nothing for Cancel.
    virtual QCoro::Task<std::optional<bool>> askIncludeEncryptionKey(CancelToken token) = 0;
    // "Existing Data Will Be Overwritten": true only for "Overwrite".
    virtual QCoro::Task<bool> confirmOverwrite(CancelToken token) = 0;
    // "Restore from Backup?" before a restore replaces the whole store: true only for "Restore".
    virtual QCoro::Task<bool> confirmRestore(CancelToken token) = 0;
    // An informational alert with the one button "OK"; returns when it is dismissed.
    virtual QCoro::Task<> showInfoAlert(CancelToken token, QString title, QString message) = 0;

    // Offers a conversation's Markdown to other applications (Copy, Open, Show in File Manager).
    virtual void shareConversation(const QString& title, const QString& document);

    static QString backupExistsTitle();
    static QString backupExistsMessage();
    static QString includeKeyTitle();
    static QString includeKeyMessage();
    static QString overwriteTitle();
    static QString overwriteMessage();
    static QString restoreTitle();
    static QString restoreMessage();
    static QString restoredTitle();
    // Where the chats a restore replaced were kept, and how to bring them back.
    static QString restoredMessage(const QString& keptPath);
};

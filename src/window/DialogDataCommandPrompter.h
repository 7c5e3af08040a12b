#pragma once

#include "window/DataCommandPrompter.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

class QFileDialog;
class QMessageBox;

// Asks with window-modal dialogs over `window` (application-modal without one), each opened
// with open() and awaited through its finished signal, never with a nested exec(). When one
// closes, the keys go back to the window.
class DialogDataCommandPrompter : public DataCommandPrompter
{
    Q_OBJECT
public:
    explicit DialogDataCommandPrompter(QWidget* window = nullptr, QObject* parent = nullptr);

    QCoro::Task<std::optional<QString>> chooseBackupFolder(CancelToken token) override;
    QCoro::Task<std::optional<QString>> chooseRestoreItem(CancelToken token) override;
    QCoro::Task<std::optional<QString>> chooseSaveFile(CancelToken token, QString defaultName, FileKind kind) override;
    QCoro::Task<std::optional<QString>> chooseOpenFile(CancelToken token, FileKind kind) override;
    QCoro::Task<BackupExistsChoice> confirmBackupExists(CancelToken token) override;
    QCoro::Task<std::optional<bool>> askIncludeEncryptionKey(CancelToken token) override;
    QCoro::Task<bool> confirmOverwrite(CancelToken token) override;
    QCoro::Task<bool> confirmRestore(CancelToken token) override;
    QCoro::Task<> showInfoAlert(CancelToken token, QString title, QString message) override;

    // The name filters a panel for `kind` offers.
    static QStringList nameFilters(FileKind kind);
    static QString defaultSuffix(FileKind kind);

private:
    QCoro::Task<std::optional<QString>> runFileDialog(CancelToken token, QFileDialog* dialog);
    // The index of the button chosen (in the order given), or -1 when the box was closed.
    QCoro::Task<int> runAlert(CancelToken token, QMessageBox* box, QStringList buttons);

    QPointer<QWidget> m_window;
};

#include "window/DialogDataCommandPrompter.h"

#include "app/ModalDialogs.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QList>
#include <QMessageBox>
#include <QPushButton>

DialogDataCommandPrompter::DialogDataCommandPrompter(QWidget* window, QObject* parent)
    : DataCommandPrompter(parent)
    , m_window(window)
{
}

QString DialogDataCommandPrompter::defaultSuffix(FileKind kind)
{
    switch (kind) {
    case FileKind::Zip:
        return QStringLiteral("zip");
    case FileKind::Json:
        return QStringLiteral("json");
    case FileKind::Markdown:
        return QStringLiteral("md");
    case FileKind::PlainText:
        break;
    }
    return QStringLiteral("txt");
}

QStringList DialogDataCommandPrompter::nameFilters(FileKind kind)
{
    switch (kind) {
    case FileKind::Zip:
        return {QStringLiteral("ZIP archives (*.zip)")};
    case FileKind::PlainText:
        return {QStringLiteral("Text files (*.txt)"), QStringLiteral("All files (*)")};
    case FileKind::Json:
        return {QStringLiteral("JSON files (*.json)")};
    case FileKind::Markdown:
        return {QStringLiteral("Text files (*.md *.txt)"), QStringLiteral("All files (*)")};
    }
    return {};
}

QCoro::Task<std::optional<QString>> DialogDataCommandPrompter::runFileDialog(CancelToken token, QFileDialog* created)
{
    DialogPtr<QFileDialog> dialog(created);
    makeDialogModalOver(dialog.get(), m_window);
    dialog->open();
    co_await token.signal(dialog.get(), &QDialog::finished);
    returnKeysToWindow(m_window);
    if (!dialog || dialog->result() != QDialog::Accepted)
        co_return std::nullopt;
    const QStringList selected = dialog->selectedFiles();
    if (selected.size() != 1 || selected.first().isEmpty())
        co_return std::nullopt;
    const QString path = selected.first();
    co_return path;
}

QCoro::Task<std::optional<QString>> DialogDataCommandPrompter::chooseBackupFolder(CancelToken token)
{
    auto* dialog = new QFileDialog(m_window, QStringLiteral("Backup"));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Backup Here"));
    dialog->setDirectory(QDir::homePath());
    co_return co_await token.task(runFileDialog(token, dialog));
}

QCoro::Task<std::optional<QString>> DialogDataCommandPrompter::chooseRestoreItem(CancelToken token)
{
    // A backup is picked as its folder or as the database file itself.
    auto* dialog = new QFileDialog(m_window, QStringLiteral("Restore from Backup"));
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Restore"));
    dialog->setNameFilters({QStringLiteral("Databases (*.db *.sqlite *.sqlite3)"), QStringLiteral("All files (*)")});
    dialog->setDirectory(QDir::homePath());
    const std::optional<QString> chosen = co_await token.task(runFileDialog(token, dialog));
    if (!chosen || !QFileInfo::exists(*chosen))
        co_return std::nullopt;
    co_return chosen;
}

QCoro::Task<std::optional<QString>> DialogDataCommandPrompter::chooseSaveFile(CancelToken token, QString defaultName, FileKind kind)
{
    auto* dialog = new QFileDialog(m_window);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilters(nameFilters(kind));
    dialog->setDefaultSuffix(defaultSuffix(kind));
    dialog->setDirectory(QDir::homePath());
    dialog->selectFile(defaultName);
    co_return co_await token.task(runFileDialog(token, dialog));
}

QCoro::Task<std::optional<QString>> DialogDataCommandPrompter::chooseOpenFile(CancelToken token, FileKind kind)
{
    auto* dialog = new QFileDialog(m_window);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilters(nameFilters(kind));
    dialog->setDirectory(QDir::homePath());
    co_return co_await token.task(runFileDialog(token, dialog));
}

QCoro::Task<int> DialogDataCommandPrompter::runAlert(CancelToken token, QMessageBox* created, QStringList buttons)
{
    DialogPtr<QMessageBox> box(created);
    QList<QAbstractButton*> added;
    for (int index = 0; index < buttons.size(); ++index) {
        QMessageBox::ButtonRole role = QMessageBox::ActionRole;
        if (index == 0)
            role = QMessageBox::AcceptRole;
        else if (index == buttons.size() - 1)
            role = QMessageBox::RejectRole;
        added.append(box->addButton(buttons.at(index), role));
    }
    if (!added.isEmpty())
        box->setDefaultButton(qobject_cast<QPushButton*>(added.first()));
    makeDialogModalOver(box.get(), m_window);
    box->open();
    co_await token.signal(box.get(), &QDialog::finished);
    returnKeysToWindow(m_window);
    if (!box)
        co_return -1;
    const int chosen = static_cast<int>(added.indexOf(box->clickedButton()));
    co_return chosen;
}

QCoro::Task<DataCommandPrompter::BackupExistsChoice> DialogDataCommandPrompter::confirmBackupExists(CancelToken token)
{
    auto* box = new QMessageBox(m_window);
    box->setIcon(QMessageBox::Warning);
    setPlainMessageBoxTexts(box, backupExistsTitle(), backupExistsMessage());
    const QStringList buttons{QStringLiteral("Overwrite"), QStringLiteral("Choose Another Folder"), QStringLiteral("Cancel")};
    const int chosen = co_await token.task(runAlert(token, box, buttons));
    if (chosen == 0)
        co_return BackupExistsChoice::Overwrite;
    if (chosen == 1)
        co_return BackupExistsChoice::ChooseAnotherFolder;
    co_return BackupExistsChoice::Cancel;
}

QCoro::Task<std::optional<bool>> DialogDataCommandPrompter::askIncludeEncryptionKey(CancelToken token)
{
    auto* box = new QMessageBox(m_window);
    box->setIcon(QMessageBox::Information);
    setPlainMessageBoxTexts(box, includeKeyTitle(), includeKeyMessage());
    const QStringList buttons{QStringLiteral("Include Key"), QStringLiteral("Keep Key Separate"), QStringLiteral("Cancel")};
    const int chosen = co_await token.task(runAlert(token, box, buttons));
    if (chosen == 0)
        co_return true;
    if (chosen == 1)
        co_return false;
    co_return std::nullopt;
}

QCoro::Task<bool> DialogDataCommandPrompter::confirmOverwrite(CancelToken token)
{
    auto* box = new QMessageBox(m_window);
    box->setIcon(QMessageBox::Warning);
    setPlainMessageBoxTexts(box, overwriteTitle(), overwriteMessage());
    const QStringList buttons{QStringLiteral("Overwrite"), QStringLiteral("Cancel")};
    const int chosen = co_await token.task(runAlert(token, box, buttons));
    co_return chosen == 0;
}

QCoro::Task<bool> DialogDataCommandPrompter::confirmRestore(CancelToken token)
{
    auto* box = new QMessageBox(m_window);
    box->setIcon(QMessageBox::Warning);
    setPlainMessageBoxTexts(box, restoreTitle(), restoreMessage());
    const QStringList buttons{QStringLiteral("Restore"), QStringLiteral("Cancel")};
    const int chosen = co_await token.task(runAlert(token, box, buttons));
    co_return chosen == 0;
}

QCoro::Task<> DialogDataCommandPrompter::showInfoAlert(CancelToken token, QString title, QString message)
{
    auto* box = new QMessageBox(m_window);
    box->setIcon(QMessageBox::Information);
    setPlainMessageBoxTexts(box, title, message);
    const QStringList buttons{QStringLiteral("OK")};
    co_await token.task(runAlert(token, box, buttons));
}

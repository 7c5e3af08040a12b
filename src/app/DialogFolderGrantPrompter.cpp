#include "app/DialogFolderGrantPrompter.h"

#include "app/ModalDialogs.h"

#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <QPointer>


DialogFolderGrantPrompter::DialogFolderGrantPrompter(QWidget* window, QObject* parent)
    : FolderGrantPrompter(parent)
    , m_window(window)
{
}

QCoro::Task<bool> DialogFolderGrantPrompter::confirmChooseFolder(CancelToken token, QString title, QString message)
{
    DialogPtr<QMessageBox> box(new QMessageBox(m_window));
    box->setIcon(QMessageBox::Information);
    setPlainMessageBoxTexts(box.get(), title, message);
    QPushButton* choose = box->addButton(chooseButtonText(), QMessageBox::AcceptRole);
    box->addButton(cancelButtonText(), QMessageBox::RejectRole);
    box->setDefaultButton(choose);
    makeDialogModalOver(box.get(), m_window);
    box->open();
    co_await token.signal(box.get(), &QDialog::finished);
    co_return box && box->clickedButton() == choose;
}

QCoro::Task<std::optional<QString>> DialogFolderGrantPrompter::chooseFolder(CancelToken token, QString message,
                                                                            std::optional<QString> startDirectory)
{
    DialogPtr<QFileDialog> dialog(new QFileDialog(m_window));
    // The file dialog has no message line; the title carries it.
    dialog->setWindowTitle(message);
    if (message.isEmpty())
        dialog->setWindowTitle(chooserPrompt());
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setLabelText(QFileDialog::Accept, chooserPrompt());
    if (startDirectory)
        dialog->setDirectory(*startDirectory);
    makeDialogModalOver(dialog.get(), m_window);
    dialog->open();
    co_await token.signal(dialog.get(), &QDialog::finished);
    if (!dialog || dialog->result() != QDialog::Accepted)
        co_return std::nullopt;
    const QStringList selected = dialog->selectedFiles();
    if (selected.size() != 1 || selected.first().isEmpty())
        co_return std::nullopt;
    co_return selected.first();
}

QCoro::Task<> DialogFolderGrantPrompter::showRefusal(CancelToken token)
{
    co_await token.task(showNotice(token, refusalTitle(), refusalBody()));
}

QCoro::Task<> DialogFolderGrantPrompter::showSaveFailure(CancelToken token)
{
    co_await token.task(showNotice(token, saveFailureTitle(), saveFailureBody()));
}

QCoro::Task<> DialogFolderGrantPrompter::showNotice(CancelToken token, QString title, QString body)
{
    DialogPtr<QMessageBox> box(new QMessageBox(m_window));
    box->setIcon(QMessageBox::Warning);
    setPlainMessageBoxTexts(box.get(), title, body);
    box->setStandardButtons(QMessageBox::Ok);
    makeDialogModalOver(box.get(), m_window);
    box->open();
    co_await token.signal(box.get(), &QDialog::finished);
}

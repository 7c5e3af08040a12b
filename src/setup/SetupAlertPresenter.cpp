#include "setup/SetupAlertPresenter.h"

#include "app/ModalDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

SetupAlertPresenter::SetupAlertPresenter(QWidget* window)
    : QObject(window), m_window(window)
{
}

QCoro::Task<int> SetupAlertPresenter::ask(CancelToken token, SetupAlert alert)
{
    if (alert.buttons.isEmpty())
        alert.buttons = {tr("OK")};
    m_shown.append(alert);
    emit alertShown(alert);
    if (m_answerer) {
        const int answer = m_answerer(alert);
        co_await token.sleep(std::chrono::milliseconds(0));
        co_return answer;
    }
    DialogPtr<QMessageBox> box(new QMessageBox(m_window ? m_window->window() : nullptr));
    box->setIcon(alert.warning ? QMessageBox::Warning : QMessageBox::Information);
    setPlainMessageBoxTexts(box.get(), alert.title, alert.message);
    QList<QPushButton*> buttons;
    for (const QString& title : alert.buttons)
        buttons.append(box->addButton(title, buttons.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    box->setDefaultButton(buttons.first());
    makeDialogModalOver(box.get(), m_window ? m_window->window() : nullptr);
    box->open();
    co_await token.signal(box.get(), &QMessageBox::finished);
    if (!box)
        co_return int(buttons.size()) - 1;
    const int index = int(buttons.indexOf(static_cast<QPushButton*>(box->clickedButton())));
    co_return index < 0 ? int(buttons.size()) - 1 : index;
}

QCoro::Task<std::optional<QString>> SetupAlertPresenter::chooseArchive(CancelToken token)
{
    if (m_archiveChooser) {
        std::optional<QString> chosen = m_archiveChooser();
        co_await token.sleep(std::chrono::milliseconds(0));
        co_return chosen;
    }
    DialogPtr<QFileDialog> dialog(new QFileDialog(m_window ? m_window->window() : nullptr));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(tr("Zip archives (*.zip)"));
    // Otherwise it opens in whatever folder the app was started from.
    dialog->setDirectory(QDir::homePath());
    makeDialogModalOver(dialog.get(), m_window ? m_window->window() : nullptr);
    dialog->open();
    co_await token.signal(dialog.get(), &QFileDialog::finished);
    if (!dialog || dialog->result() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        co_return std::nullopt;
    const QString chosen = dialog->selectedFiles().constFirst();
    co_return chosen;
}

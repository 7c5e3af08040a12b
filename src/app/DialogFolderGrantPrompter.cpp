#include "app/DialogFolderGrantPrompter.h"

#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <QPointer>

namespace {

// Owns a dialog for the length of one question; the dialog's parent window may delete it first.
template<typename T>
class DialogPtr
{
public:
    explicit DialogPtr(T* dialog) : m_dialog(dialog) {}
    ~DialogPtr()
    {
        if (m_dialog) {
            m_dialog->hide();
            m_dialog->deleteLater();
        }
    }
    DialogPtr(const DialogPtr&) = delete;
    DialogPtr& operator=(const DialogPtr&) = delete;
    T* get() const { return m_dialog.data(); }
    T* operator->() const { return m_dialog.data(); }
    explicit operator bool() const { return !m_dialog.isNull(); }

private:
    QPointer<T> m_dialog;
};

// Texts that may come from the agent are shown as they are, never as rich text.
void setPlainTexts(QMessageBox* box, const QString& text, const QString& informative)
{
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    box->setInformativeText(informative);
    // The informative line has no format setting of its own.
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    else
        box->setInformativeText(informative.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")));
}

void makeModal(QDialog* dialog, QWidget* window)
{
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
}

} // namespace

DialogFolderGrantPrompter::DialogFolderGrantPrompter(QWidget* window, QObject* parent)
    : FolderGrantPrompter(parent)
    , m_window(window)
{
}

QCoro::Task<bool> DialogFolderGrantPrompter::confirmChooseFolder(CancelToken token, QString title, QString message)
{
    DialogPtr<QMessageBox> box(new QMessageBox(m_window));
    box->setIcon(QMessageBox::Information);
    setPlainTexts(box.get(), title, message);
    QPushButton* choose = box->addButton(chooseButtonText(), QMessageBox::AcceptRole);
    box->addButton(cancelButtonText(), QMessageBox::RejectRole);
    box->setDefaultButton(choose);
    makeModal(box.get(), m_window);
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
    makeModal(dialog.get(), m_window);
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
    setPlainTexts(box.get(), title, body);
    box->setStandardButtons(QMessageBox::Ok);
    makeModal(box.get(), m_window);
    box->open();
    co_await token.signal(box.get(), &QDialog::finished);
}

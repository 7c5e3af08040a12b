#include "window/ShellApprovalPresenter.h"

#include "chat/approvals/ShellCommandApprovalSheet.h"
#include "chat/approvals/ShellConfirmPoller.h"

#include <QDialog>
#include <QVBoxLayout>

ShellApprovalPresenter::ShellApprovalPresenter(ShellConfirmPoller* poller, QWidget* window, QObject* parent)
    : QObject(parent)
    , m_poller(poller)
    , m_window(window)
{
    connect(poller, &ShellConfirmPoller::pendingShellConfirmChanged, this, &ShellApprovalPresenter::pendingChanged);
    pendingChanged();
}

ShellApprovalPresenter::~ShellApprovalPresenter()
{
    if (m_dialog) {
        m_dialog->disconnect(this);
        delete m_dialog;
    }
}

void ShellApprovalPresenter::pendingChanged()
{
    const std::optional<PendingShellConfirm> pending = m_poller ? m_poller->pendingShellConfirm() : std::nullopt;
    if (!pending) {
        closeDialog();
        return;
    }
    if (m_dialog && pending->id == m_shownRequestID)
        return;
    closeDialog();

    auto* dialog = new QDialog(m_window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(pending->title);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    const QPointer<ShellConfirmPoller> poller = m_poller;
    const QPointer<QDialog> guard = dialog;
    auto* sheet = new ShellCommandApprovalSheet(pending->title, pending->message, pending->allowCache, pending->kind,
                                                false, pending->command, pending->details,
                                                [this, poller, guard](const QString& choice) {
                                                    m_shownRequestID.clear();
                                                    if (guard)
                                                        guard->disconnect(this);
                                                    if (poller)
                                                        poller->respond(choice);
                                                    if (guard)
                                                        guard->close();
                                                },
                                                dialog);
    layout->addWidget(sheet);
    // Escape or the window's close button refuses, as the sheet's own refusing button does.
    connect(dialog, &QDialog::rejected, this, [this] {
        m_shownRequestID.clear();
        if (m_poller)
            m_poller->respond(QStringLiteral("deny"));
    });
    m_dialog = dialog;
    m_shownRequestID = pending->id;
    dialog->show();
}

void ShellApprovalPresenter::closeDialog()
{
    m_shownRequestID.clear();
    if (!m_dialog)
        return;
    // Gone from the backend: close without answering.
    m_dialog->disconnect(this);
    m_dialog->close();
    m_dialog = nullptr;
}

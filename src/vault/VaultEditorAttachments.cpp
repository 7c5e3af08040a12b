#include "vault/VaultEditorAttachments.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendReply.h"
#include "app/BackendRequest.h"
#include "chat/composer/QuickLookPreviews.h"
#include "chat/engine/MultipartFormField.h"
#include "vault/VaultAttachmentArea.h"
#include "vault/VaultAttachmentDeletion.h"
#include "vault/VaultAttachmentMarkdown.h"
#include "vault/VaultAttachmentUpload.h"
#include "vault/VaultEditorNoteDetails.h"
#include "vault/VaultEditorSaving.h"
#include "vault/VaultWorkspaceSession.h"

#include <QCoreApplication>
#include <QList>

VaultEditorAttachments::VaultEditorAttachments(Editor editor, VaultEditorSaving& saving, VaultEditorNoteDetails& details)
    : m_editor(std::move(editor))
    , m_saving(saving)
    , m_details(details)
{
}

VaultEditorAttachments::~VaultEditorAttachments() = default;

void VaultEditorAttachments::startTask(std::function<QCoro::Task<>(CancelToken)> body)
{
    m_tasks.remove_if([](const OwnedTask& task) { return !task.isRunning(); });
    m_tasks.emplace_back().start(std::move(body));
}

void VaultEditorAttachments::placeInStoredNote(const ProactiveInboxItem& note, const QString& reference)
{
    startTask([this, note, reference](CancelToken token) {
        return m_saving.appendReferenceToStoredNote(token, note, reference);
    });
}

void VaultEditorAttachments::remove(const VaultNoteAttachmentInfo& attachment)
{
    const QString id = attachment.id;
    startTask([this, id](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<bool> deleting = deleteVaultNoteAttachment(token, m_inputs.backend, m_inputs.session, id);
        const bool deleted = co_await token.task(std::move(deleting));
        if (deleted && m_inputs.session && m_inputs.onLoad)
            m_inputs.onLoad(m_inputs.session->selectedProjectID());
    });
}

void VaultEditorAttachments::preview(const VaultNoteAttachmentInfo& attachment)
{
    QPointer<VaultWorkspaceSession> session = m_inputs.session;
    const std::optional<BackendConnection> connection = connectionNow(m_inputs.backend);
    const QList<QuickLookPreviews::VaultRequest> requests{
        {attachment.id, vaultAttachmentDisplayName(attachment), attachment.mimeType}};
    std::optional<QUrl> baseURL;
    if (connection)
        baseURL = connection->baseURL;
    QuickLookPreviews::shared().presentVaultAttachmentQuickLook(
        baseURL,
        [session](const std::optional<QString>& status) {
            if (session)
                session->setUploadStatus(status);
        },
        requests, m_inputs.backend ? endpointAuthToken(m_inputs.backend) : QString());
}

void VaultEditorAttachments::upload(const QUrl& fileURL, const ProactiveInboxItem& note)
{
    startTask([this, fileURL, note](CancelToken token) { return runUpload(token, fileURL, note); });
}

void VaultEditorAttachments::reportUploadBlocked(const ProactiveInboxItem& note)
{
    VaultWorkspaceSession* session = m_inputs.session;
    if (!session)
        return;
    if (session->vaultNoteDetailLoadFailedForNoteID == note.id)
        session->setUploadStatus(QCoreApplication::translate("Vault", "Reload attachments before adding files.",
                                                             "Vault upload blocked after detail load failure"));
    else
        session->setUploadStatus(QCoreApplication::translate("Vault", "Waiting for note details before adding files.",
                                                             "Vault upload blocked during detail load"));
}

QCoro::Task<> VaultEditorAttachments::runUpload(CancelToken token, QUrl fileURL, ProactiveInboxItem note)
{
    const std::optional<BackendConnection> connection = connectionNow(m_inputs.backend);
    QPointer<VaultWorkspaceSession> session = m_inputs.session;
    if (!connection || !session)
        co_return;
    if (session->vaultNoteDetailLoadedForNoteID != note.id) {
        reportUploadBlocked(note);
        co_return;
    }
    const std::optional<QString> refusal = vaultAttachmentUploadRefusal(fileURL);
    if (refusal) {
        session->setUploadStatus(*refusal);
        co_return;
    }
    session->setUploadStatus(QStringLiteral("Uploading\u2026"));
    const QString mimeType = mimeTypeForFileURL(fileURL);
    QCoro::Task<std::optional<BackendReply>> sending =
        sendVaultAttachmentUpload(token, *connection, fileURL, note.id, note.projectID);
    const std::optional<BackendReply> reply = co_await token.task(std::move(sending));
    if (!session)
        co_return;
    if (!reply) {
        session->setUploadStatus(QStringLiteral("Could not read file."));
        co_return;
    }
    if (!reply->status) {
        session->setUploadStatus(QStringLiteral("Upload failed"));
        co_return;
    }
    const QString attachmentID = vaultUploadedAttachmentID(*reply).value_or(QString());
    // Accepted without an id means nothing was attached that the note could refer to.
    const bool attached = reply->isSuccess() && !attachmentID.isEmpty();
    if (attached)
        session->setUploadStatus(QStringLiteral("Attached"));
    else
        session->setUploadStatus(QStringLiteral("Upload failed"));
    if (m_inputs.onLoad)
        m_inputs.onLoad(session->selectedProjectID());
    if (!attached)
        co_return;
    m_details.addPendingUpload(attachmentID);
    if (m_saving.draftNote() && m_saving.draftNote()->id == note.id) {
        m_editor.appendToBody(vaultAttachmentMarkdown(attachmentID, vaultAttachmentKind(mimeType), fileURL.fileName()));
        if (const std::optional<ProactiveInboxItem> open = m_editor.selectedNote(); open && open->id == note.id)
            m_saving.scheduleSave(*open);
        m_details.start(note.id);
        co_return;
    }
    // The user opened another note meanwhile: the reference goes into the note it was made for.
    const QString reference = vaultAttachmentMarkdown(attachmentID, vaultAttachmentKind(mimeType), fileURL.fileName());
    QCoro::Task<> placing = m_saving.appendReferenceToStoredNote(token, note, reference);
    co_await token.task(std::move(placing));
}


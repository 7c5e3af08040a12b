#include "vault/VaultAttachmentDeletion.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendReply.h"
#include "app/BackendRequest.h"
#include "app/BackendURL.h"
#include "vault/VaultNoteAttachmentInfo.h"
#include "vault/VaultWorkspaceSession.h"

#include <QHash>
#include <QList>
#include <QUrl>

#include <optional>

QCoro::Task<bool> deleteVaultNoteAttachment(CancelToken token, BackendEndpointRef backend,
                                            QPointer<VaultWorkspaceSession> session, QString attachmentID)
{
    const std::optional<BackendConnection> connection = connectionNow(backend);
    if (!connection)
        co_return false;
    const std::optional<QUrl> url = backendURLForID(QStringLiteral("vault/attachments"), attachmentID, connection->baseURL);
    if (!url)
        co_return false;
    const BackendRequest request = makeBackendRequest(*connection, *url, "DELETE");
    QCoro::Task<BackendReply> sending = sendBackendRequest(token, sharedLoopbackSession(), request);
    const BackendReply reply = co_await token.task(std::move(sending));
    // Gone already counts as removed: the chip of an attachment the backend no longer has goes.
    const bool removed = reply.isSuccess() || reply.status == 404;
    if (!session)
        co_return removed;
    if (!removed) {
        session->setUploadStatus(QStringLiteral("Could not remove attachment"));
        co_return false;
    }
    QList<VaultNoteAttachmentInfo> attachments = session->vaultNoteAttachments();
    attachments.removeIf([&attachmentID](const VaultNoteAttachmentInfo& a) { return a.id == attachmentID; });
    session->setVaultNoteAttachments(attachments);
    QHash<QString, double> widths = session->vaultAttachmentDisplayWidths();
    if (widths.remove(attachmentID) > 0)
        session->setVaultAttachmentDisplayWidths(widths);
    co_return true;
}

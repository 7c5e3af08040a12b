#pragma once

#include "app/BackendRequest.h"

#include <QHttpMultiPart>
#include <QList>
#include <QStringList>
#include <QUrl>

#include <memory>

// The multipart body of one vault attachment upload: "note_id", "project_id" and the file as
// "file" (its name escaped, its MIME type from its extension), under a fresh "KavoBoundary<UUID>"
// boundary. The file streams from disk while the request is sent; nothing when it cannot be opened.
std::shared_ptr<QHttpMultiPart> vaultAttachmentUploadBody(const QUrl& fileURL, const QString& noteID,
                                                          const QString& projectID);

// Files a capture refers to are uploaded as Vault attachments before the capture is created;
// when the capture then fails they are deleted again.
namespace VaultPreCaptureUpload {

inline constexpr std::chrono::milliseconds kUploadTimeout{120000};
inline constexpr std::chrono::milliseconds kDeleteTimeout{30000};

// Uploads each readable local file as one multipart POST "vault/attachments" and returns the ids
// the backend accepted, in file order. Unreadable files and failed uploads are skipped and
// logged, so fewer ids than files means a partial upload. Never fails otherwise.
QCoro::Task<QStringList> uploadFiles(CancelToken token, QList<QUrl> files, BackendConnection connection,
                                     QPointer<QNetworkAccessManager> session = sharedLoopbackSession());

// DELETE "vault/attachments/<id>" for each non-empty id (a 2xx or 404 reply counts as deleted);
// true when every one was deleted, also for an empty list.
QCoro::Task<bool> rollbackDelete(CancelToken token, QStringList ids, BackendConnection connection,
                                 QPointer<QNetworkAccessManager> session = sharedLoopbackSession());

} // namespace VaultPreCaptureUpload

// False only when our own total time-out ended the request.
bool isNonTimeoutError(const BackendReply& reply);

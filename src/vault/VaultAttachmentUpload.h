#pragma once

#include "app/BackendReply.h"
#include "app/BackendRequest.h"
#include "platform/OwnedTask.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

class QMimeData;

// The upload of one local file as an attachment of a note, shared by the editor column's
// uploads and the rich text view's pasted and dropped files.

// The backend refuses larger attachments; they are refused here before any byte is sent.
inline constexpr qint64 kVaultAttachmentUploadLimitBytes = 500LL * 1024 * 1024;

// Why a file cannot be sent, checked before anything goes out: "Could not read file." or
// "File is too large to attach."; nothing when it can.
std::optional<QString> vaultAttachmentUploadRefusal(const QUrl& fileURL);

// POST "vault/attachments" with "note_id", "project_id" and the file, which streams from disk
// while the request is sent. Nothing when the file cannot be opened.
QCoro::Task<std::optional<BackendReply>> sendVaultAttachmentUpload(CancelToken token, BackendConnection connection,
                                                                   QUrl fileURL, QString noteID, QString projectID);

// The local files a paste or drop carries; nothing when it carries anything else too.
QList<QUrl> vaultLocalFileURLs(const QMimeData* data);

// The id of the attachment a reply names ("attachment"."id" as a text); nothing otherwise.
std::optional<QString> vaultUploadedAttachmentID(const BackendReply& reply);

#pragma once

#include "vault/VaultNoteAttachmentInfo.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The pure rules every attachment path of the note editor shares: ordering, the ids a save
// reports, the images a save deletes, missing references and the placement on opening.

// Dated attachments first, oldest first by text order, undated last; ties by id.
bool vaultAttachmentCreationOrder(const VaultNoteAttachmentInfo& a, const VaultNoteAttachmentInfo& b);

// Without empty texts and later duplicates, first occurrences in order.
QStringList uniqueNonEmptyIDs(const QStringList& ids);

// The save's "attachment_refs": referenced known ids in body order, then every non-image attachment.
QStringList vaultAttachmentRefsForSave(const QString& body, const QList<VaultNoteAttachmentInfo>& attachments,
                                       const QStringList& pendingIDs);

// Image attachments the body no longer references, in list order.
QStringList vaultUnplacedImageAttachmentIDs(const QString& body, const QList<VaultNoteAttachmentInfo>& attachments);

// Referenced ids the note does not have; none while an upload is pending.
QStringList vaultMissingAttachmentRefIDs(const QString& body, const QList<VaultNoteAttachmentInfo>& attachments,
                                         const QStringList& pendingIDs);

// The body with its image, audio and video attachments placed, when it places none yet; a body
// that is only the "[Attached files]" placeholder is replaced by the references.
std::optional<QString> vaultBodyWithMediaAttachmentsPlaced(const QString& body,
                                                           const QList<VaultNoteAttachmentInfo>& attachments);

// An uploaded file's reference at the end of the body, after one blank line; the body's outer
// white space goes.
QString vaultBodyWithAppendedReference(const QString& body, const QString& reference);

#include "vault/VaultAttachmentPlacement.h"

#include "vault/VaultAttachmentMarkdown.h"

#include <QSet>

#include <algorithm>

bool vaultAttachmentCreationOrder(const VaultNoteAttachmentInfo& a, const VaultNoteAttachmentInfo& b)
{
    if (a.createdAt != b.createdAt) {
        if (a.createdAt.isEmpty())
            return false;
        if (b.createdAt.isEmpty())
            return true;
        return a.createdAt < b.createdAt;
    }
    return a.id < b.id;
}

QStringList uniqueNonEmptyIDs(const QStringList& ids)
{
    QStringList result;
    QSet<QString> seen;
    for (const QString& id : ids) {
        if (id.isEmpty() || seen.contains(id))
            continue;
        seen.insert(id);
        result.append(id);
    }
    return result;
}

QStringList vaultAttachmentRefsForSave(const QString& body, const QList<VaultNoteAttachmentInfo>& attachments,
                                       const QStringList& pendingIDs)
{
    QSet<QString> known(pendingIDs.cbegin(), pendingIDs.cend());
    for (const VaultNoteAttachmentInfo& attachment : attachments)
        known.insert(attachment.id);
    if (known.isEmpty())
        return {};
    QStringList refs;
    for (const QString& id : vaultAttachmentIDs(body)) {
        if (known.contains(id))
            refs.append(id);
    }
    for (const VaultNoteAttachmentInfo& attachment : attachments) {
        if (vaultAttachmentKind(attachment.mimeType) != VaultAttachmentKind::image)
            refs.append(attachment.id);
    }
    return uniqueNonEmptyIDs(refs);
}

QStringList vaultUnplacedImageAttachmentIDs(const QString& body, const QList<VaultNoteAttachmentInfo>& attachments)
{
    const QStringList referencedList = vaultAttachmentIDs(body);
    const QSet<QString> referenced(referencedList.cbegin(), referencedList.cend());
    QStringList unplaced;
    for (const VaultNoteAttachmentInfo& attachment : attachments) {
        if (vaultAttachmentKind(attachment.mimeType) == VaultAttachmentKind::image && !referenced.contains(attachment.id))
            unplaced.append(attachment.id);
    }
    return unplaced;
}

QStringList vaultMissingAttachmentRefIDs(const QString& body, const QList<VaultNoteAttachmentInfo>& attachments,
                                         const QStringList& pendingIDs)
{
    if (!pendingIDs.isEmpty())
        return {};
    const QStringList refs = vaultAttachmentIDs(body);
    if (attachments.isEmpty())
        return refs;
    QSet<QString> known;
    for (const VaultNoteAttachmentInfo& attachment : attachments)
        known.insert(attachment.id);
    QStringList missing;
    for (const QString& id : refs) {
        if (!known.contains(id))
            missing.append(id);
    }
    return missing;
}

std::optional<QString> vaultBodyWithMediaAttachmentsPlaced(const QString& body,
                                                           const QList<VaultNoteAttachmentInfo>& attachments)
{
    if (!vaultAttachmentIDs(body).isEmpty())
        return std::nullopt;
    QList<VaultNoteAttachmentInfo> media;
    for (const VaultNoteAttachmentInfo& attachment : attachments) {
        if (vaultAttachmentKind(attachment.mimeType) != VaultAttachmentKind::file)
            media.append(attachment);
    }
    if (media.isEmpty())
        return std::nullopt;
    std::stable_sort(media.begin(), media.end(), vaultAttachmentCreationOrder);
    QStringList references;
    for (const VaultNoteAttachmentInfo& attachment : media)
        references.append(vaultAttachmentMarkdown(attachment.id, vaultAttachmentKind(attachment.mimeType)));
    const QString joined = references.join(QStringLiteral("\n\n"));
    const QString trimmed = body.trimmed();
    const QString lower = trimmed.toLower();
    if (!trimmed.isEmpty() && lower != QLatin1String("[attached files]") && lower != QLatin1String("[attached file]"))
        return trimmed + QStringLiteral("\n\n") + joined;
    return joined;
}

QString vaultBodyWithAppendedReference(const QString& body, const QString& reference)
{
    const QString trimmed = body.trimmed();
    if (trimmed.isEmpty())
        return reference;
    return trimmed + QStringLiteral("\n\n") + reference;
}

#include "vault/VaultNoteAttachmentInfo.h"

#include <QJsonValue>

std::optional<VaultNoteAttachmentInfo> VaultNoteAttachmentInfo::fromJson(const QJsonObject& object)
{
    const QJsonValue id = object.value(QStringLiteral("id"));
    if (!id.isString())
        return std::nullopt;
    VaultNoteAttachmentInfo info;
    info.id = id.toString();
    info.mimeType = object.value(QStringLiteral("mime_type")).toString();
    info.createdAt = object.value(QStringLiteral("created_at")).toString();
    info.filename = object.value(QStringLiteral("filename")).toString();
    return info;
}

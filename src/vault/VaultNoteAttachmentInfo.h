#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// One attachment of a vault note as the note detail lists it; every field may be empty.
struct VaultNoteAttachmentInfo
{
    QString id;
    QString mimeType;
    QString createdAt;
    QString filename;

    bool operator==(const VaultNoteAttachmentInfo&) const = default;

    // Keys "id", "mime_type", "created_at", "filename"; nothing without a text "id".
    static std::optional<VaultNoteAttachmentInfo> fromJson(const QJsonObject& object);
};

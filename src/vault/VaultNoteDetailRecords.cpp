#include "vault/VaultNoteDetailRecords.h"

#include "platform/JsonMembers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace {

// A text member that is present and not empty.
std::optional<QString> vaultNonEmptyText(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString() || value.toString().isEmpty())
        return std::nullopt;
    return value.toString();
}

std::optional<QString> vaultOptionalText(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

} // namespace

std::optional<VaultNoteAttachmentInfo> parseVaultNoteAttachmentInfo(const QJsonObject& object)
{
    const std::optional<QString> id = vaultNonEmptyText(object, QStringLiteral("id"));
    if (!id)
        return std::nullopt;
    VaultNoteAttachmentInfo info;
    info.id = *id;
    info.mimeType = stringMember(object, QStringLiteral("mime_type"), QStringLiteral("application/octet-stream"));
    info.createdAt = stringMember(object, QStringLiteral("created_at"));
    info.filename = stringMember(object.value(QStringLiteral("metadata")).toObject(), QStringLiteral("original_filename"));
    return info;
}

std::optional<VaultGraphNeighborRow> parseVaultGraphNeighborRow(const QJsonObject& object)
{
    const std::optional<QString> id = vaultOptionalText(object, QStringLiteral("neighbor_id"));
    if (!id)
        return std::nullopt;
    VaultGraphNeighborRow row;
    row.neighborId = *id;
    row.title = stringMember(object, QStringLiteral("title"));
    row.linkKind = stringMember(object, QStringLiteral("link_kind"));
    row.direction = stringMember(object, QStringLiteral("direction"));
    row.edgeId = vaultOptionalText(object, QStringLiteral("edge_id"));
    row.status = vaultOptionalText(object, QStringLiteral("status"));
    return row;
}

QList<VaultMentionSnippetSegment> parseVaultSnippetSegments(const QJsonValue& list)
{
    QList<VaultMentionSnippetSegment> segments;
    for (const QJsonValue& value : list.toArray()) {
        const QJsonObject segment = value.toObject();
        const std::optional<QString> role = vaultOptionalText(segment, QStringLiteral("role"));
        const std::optional<QString> text = vaultOptionalText(segment, QStringLiteral("text"));
        if (role && text)
            segments.append({*role, *text});
    }
    return segments;
}

std::optional<VaultLinkedMentionRow> parseVaultLinkedMentionRow(const QJsonObject& object)
{
    const std::optional<QString> id = vaultOptionalText(object, QStringLiteral("source_note_id"));
    if (!id)
        return std::nullopt;
    VaultLinkedMentionRow row;
    row.sourceNoteId = *id;
    row.snippet = stringMember(object, QStringLiteral("snippet"));
    row.snippetSegments = parseVaultSnippetSegments(object.value(QStringLiteral("snippet_segments")));
    row.matchKind = stringMember(object, QStringLiteral("match_kind"));
    row.start = intMember(object, QStringLiteral("start"));
    row.end = intMember(object, QStringLiteral("end"), row.start);
    row.isUnlinked = boolMember(object, QStringLiteral("is_unlinked"));
    row.isWikilink = boolMember(object, QStringLiteral("is_wikilink"));
    return row;
}

VaultNoteDetail parseVaultNoteDetail(const QJsonObject& reply)
{
    VaultNoteDetail detail;
    for (const QJsonValue& value : reply.value(QStringLiteral("backlinks")).toArray()) {
        if (const std::optional<QString> source = vaultOptionalText(value.toObject(), QStringLiteral("src_id")))
            detail.backlinks.append(*source);
    }
    detail.serverBody = stringMember(reply.value(QStringLiteral("capture")).toObject(), QStringLiteral("body"));
    for (const QJsonValue& value : reply.value(QStringLiteral("attachments")).toArray()) {
        if (const std::optional<VaultNoteAttachmentInfo> info = parseVaultNoteAttachmentInfo(value.toObject()))
            detail.attachments.append(*info);
    }
    return detail;
}

QString vaultHTTPErrorText(const QByteArray& body, int status)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject()) {
        const QJsonValue error = document.object().value(QStringLiteral("error"));
        if (error.isString() && !error.toString().trimmed().isEmpty())
            return error.toString().trimmed();
    }
    if (status >= 1)
        return QStringLiteral("HTTP ") + QString::number(status);
    return {};
}

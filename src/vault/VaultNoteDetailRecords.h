#pragma once

#include "vault/VaultNoteAttachmentInfo.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One graph neighbour of the open note.
struct VaultGraphNeighborRow
{
    QString neighborId;
    QString title;
    QString linkKind;
    QString direction;
    std::optional<QString> edgeId;
    std::optional<QString> status;
    bool operator==(const VaultGraphNeighborRow&) const = default;
};

struct VaultMentionSnippetSegment
{
    QString role;
    QString text;
    bool operator==(const VaultMentionSnippetSegment&) const = default;
};

// A mention of the open note in another note.
struct VaultLinkedMentionRow
{
    QString sourceNoteId;
    QString snippet;
    QList<VaultMentionSnippetSegment> snippetSegments;
    QString matchKind;
    int start = 0;
    int end = 0;
    bool isUnlinked = false;
    bool isWikilink = false;
    bool operator==(const VaultLinkedMentionRow&) const = default;
};

// What GET "captures/<id>" tells about a note beyond the list row.
struct VaultNoteDetail
{
    QStringList backlinks;
    QList<VaultNoteAttachmentInfo> attachments;
    QString serverBody;
};

// "id" required and not empty; "mime_type" (default "application/octet-stream"), "created_at",
// "metadata"."original_filename" as the file name.
std::optional<VaultNoteAttachmentInfo> parseVaultNoteAttachmentInfo(const QJsonObject& object);
// "neighbor_id" required (it may be empty).
std::optional<VaultGraphNeighborRow> parseVaultGraphNeighborRow(const QJsonObject& object);
// "source_note_id" required; "end" defaults to "start".
// The entries that carry both a text "role" and a text "text", in their order.
QList<VaultMentionSnippetSegment> parseVaultSnippetSegments(const QJsonValue& list);
std::optional<VaultLinkedMentionRow> parseVaultLinkedMentionRow(const QJsonObject& object);
// The reply object of a detail load; lists that are missing or of another type read as empty.
VaultNoteDetail parseVaultNoteDetail(const QJsonObject& reply);
// The failure text of a backend reply: its trimmed "error" text, else "HTTP <status>" for a
// status of 1 or more, else empty.
QString vaultHTTPErrorText(const QByteArray& body, int status);

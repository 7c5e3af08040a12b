#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// One document entry of a folder's catalog reply, as sent. Read-only reply value.
struct KnowledgeCatalogSource
{
    std::optional<QString> slug;
    std::optional<QString> filename;
    std::optional<QString> displayTitle;   // "display_title"
    std::optional<QString> path;
    std::optional<QString> status;
    std::optional<QString> lastError;      // "last_error"
    std::optional<qint64> pageCount;       // "page_count"
    std::optional<bool> pageIndexOk;       // "page_index_ok"
    std::optional<bool> hasOriginal;       // "has_original"
    std::optional<QString> originalSha256; // "original_sha256"
    std::optional<QString> originalRelpath; // "original_relpath"
    std::optional<QString> originalSkipped; // "original_skipped": a reason code

    // Strict: a member of the wrong kind fails the entry (and with it the catalog).
    static std::optional<KnowledgeCatalogSource> fromJson(const QJsonObject& object);
};

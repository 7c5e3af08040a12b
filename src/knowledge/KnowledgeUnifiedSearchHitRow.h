#pragma once

#include "knowledge/KnowledgeSearchHitRow.h"
#include "knowledge/KnowledgeSearchResponse.h"

#include <QString>

#include <cstddef>
#include <optional>

// One row of the unified search list, which holds knowledge, memory and vault hits. Equality
// and hashing cover every field.
struct KnowledgeUnifiedSearchHitRow
{
    QString id;
    QString sourceType; // "knowledge" for hits of the library
    QString title;
    QString subtitle;
    QString snippet;
    QString corpusSlug;
    QString corpusLabel;
    QString sourceSlug;
    QString sourceName;
    QString memoryPath;
    QString vaultNoteId;
    QString vaultProjectId;
    std::optional<qint64> page;

    // The hit as a related-content row; nothing unless the source type is exactly "knowledge".
    std::optional<KnowledgeSearchHitRow> knowledgeHitRow() const;
    // "Knowledge", "Memory" or "Vault" for those exact types; any other type with each word
    // capitalised.
    QString sourceTypeLabel() const;

    bool operator==(const KnowledgeUnifiedSearchHitRow&) const = default;
};

size_t qHash(const KnowledgeUnifiedSearchHitRow& row, size_t seed = 0);

// A search hit as a unified knowledge row, texts trimmed, titled by the document, else the
// folder, else the id; nothing when the trimmed id is empty.
std::optional<KnowledgeUnifiedSearchHitRow> convertSearchHit(const KnowledgeSearchHitDTO& hit);

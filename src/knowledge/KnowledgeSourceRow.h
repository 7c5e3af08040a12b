#pragma once

#include "knowledge/KnowledgeCatalogSource.h"

#include <QString>

#include <cstddef>
#include <optional>

// One document of a folder, as the navigator and the reader use it. Equality and hashing
// cover every field.
struct KnowledgeSourceRow
{
    QString id;       // always the slug
    QString slug;     // the document's key in its folder: the source id of document requests
    QString filename; // the name shown
    QString localPath;
    QString status;
    QString lastError;
    qint64 serverIndex = 0; // position in the catalog reply (the digest order)
    qint64 pageCount = 0;   // 0 when unknown
    bool pageIndexOK = false;
    bool hasOriginal = false;
    QString originalSHA256;
    QString originalRelpath;
    QString originalSkipped;

    // The row of the catalog entry at `serverIndex`: keyed by the trimmed slug, else the trimmed
    // file name (nothing when both are blank); named by the trimmed display title, else the
    // trimmed file name, else the key.
    static std::optional<KnowledgeSourceRow> fromCatalogSource(const KnowledgeCatalogSource& source, qint64 serverIndex);

    bool operator==(const KnowledgeSourceRow&) const = default;
};

size_t qHash(const KnowledgeSourceRow& row, size_t seed = 0);

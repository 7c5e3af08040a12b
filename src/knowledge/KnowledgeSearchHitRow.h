#pragma once

#include <QString>

#include <cstddef>
#include <optional>

// A knowledge hit as the related-content lists show it. The maker of the row picks an `id`
// unique within its list. Equality and hashing cover every field.
struct KnowledgeSearchHitRow
{
    QString id;
    QString corpusSlug;
    QString corpusLabel;
    QString sourceSlug;
    QString sourceName;
    QString snippet;
    QString via; // how the hit was found, e.g. "search"
    std::optional<qint64> page;

    bool operator==(const KnowledgeSearchHitRow&) const = default;
};

size_t qHash(const KnowledgeSearchHitRow& row, size_t seed = 0);

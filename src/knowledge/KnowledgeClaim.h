#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>

// A statement a document makes about entities; identified by `id`. Equality and hashing cover
// every field.
struct KnowledgeClaim
{
    // corpus slug "|" trimmed id, or, without an id, corpus slug "|h" djb2 of the claim text.
    QString id;
    QString claimText; // "claim_text", trimmed; empty when absent
    std::optional<QStringList> entityKeys;   // "entity_keys"
    std::optional<QStringList> entityLabels; // "entity_labels"
    std::optional<QString> sourceSlug;       // "source_slug"
    std::optional<double> confidence;
    std::optional<QString> corpusSlug;       // "corpus_slug", as sent

    // The first trimmed entity label that is neither empty nor exactly "Entity".
    std::optional<QString> entityDisplayLabel() const;

    static std::optional<KnowledgeClaim> fromJson(const QJsonObject& object);

    bool operator==(const KnowledgeClaim&) const = default;
};

size_t qHash(const KnowledgeClaim& claim, size_t seed = 0);

// The id rule claims and contradictions share: prefix "|" trimmed id, else prefix "|h" and the
// signed decimal djb2 (seed 5381) of `hashedText`.
QString knowledgeDerivedClaimID(const std::optional<QString>& corpusSlug, const std::optional<QString>& sentID,
    const QString& hashedText);

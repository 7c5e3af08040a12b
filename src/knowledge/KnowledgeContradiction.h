#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>

// One of the two claims of a contradiction; it has no id of its own.
struct KnowledgeContradictionClaimSide
{
    std::optional<QString> id; // as sent
    QString text;              // trimmed; empty when absent
    std::optional<QString> sourceSlug; // "source_slug"
    std::optional<QString> sourceName; // "source_name"

    static std::optional<KnowledgeContradictionClaimSide> fromJson(const QJsonObject& object);

    bool operator==(const KnowledgeContradictionClaimSide&) const = default;
};

size_t qHash(const KnowledgeContradictionClaimSide& side, size_t seed = 0);

// Two claims that disagree; identified by `id`. Equality and hashing cover every field.
struct KnowledgeContradiction
{
    // corpus slug "|" trimmed id, or, without one, corpus slug "|h" djb2 of "<A text>|<B text>".
    QString id;
    std::optional<QString> entityKey;       // "entity_key"
    std::optional<QStringList> entityKeys;  // "entity_keys"
    std::optional<QString> entityLabel;     // "entity_label"
    std::optional<QString> kind;
    std::optional<double> confidence;
    std::optional<KnowledgeContradictionClaimSide> claimA; // "claim_a"
    std::optional<KnowledgeContradictionClaimSide> claimB; // "claim_b"
    std::optional<QString> corpusSlug;      // "corpus_slug", as sent

    static std::optional<KnowledgeContradiction> fromJson(const QJsonObject& object);

    bool operator==(const KnowledgeContradiction&) const = default;
};

size_t qHash(const KnowledgeContradiction& contradiction, size_t seed = 0);

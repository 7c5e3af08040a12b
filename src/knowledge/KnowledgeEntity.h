#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>

// A named entity found in a folder's documents. Equality and hashing cover every field.
struct KnowledgeEntity
{
    QString label; // never empty: trimmed label, else humanised entity key, else canonical key, else "Entity"
    std::optional<QString> entityKey;    // "entity_key", as sent
    std::optional<QString> canonicalKey; // "canonical_key", as sent
    std::optional<QString> kind;
    std::optional<QStringList> keywords;
    std::optional<double> salience;
    std::optional<qint64> mentionCount;  // "mention_count"
    std::optional<QStringList> sourceSlugs; // "source_slugs"
    std::optional<QString> corpusSlug;   // "corpus_slug"

    // corpus slug "|" lower-cased entity key, else canonical key (present, even empty), else label.
    QString id() const;

    static std::optional<KnowledgeEntity> fromJson(const QJsonObject& object);

    bool operator==(const KnowledgeEntity&) const = default;
};

size_t qHash(const KnowledgeEntity& entity, size_t seed = 0);

#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>

// A theme found by clustering passage embeddings. Equality and hashing cover every field.
struct KnowledgeSemanticTheme
{
    QString label; // never empty: the trimmed label, else the humanised canonical key, else "Theme"
    std::optional<QString> canonicalKey; // "canonical_key", as sent
    std::optional<QStringList> keywords;
    std::optional<double> coherence;
    std::optional<qint64> size;
    std::optional<QStringList> sourceSlugs; // "source_slugs"
    std::optional<QString> corpusSlug;  // "corpus_slug"
    std::optional<QString> corpusLabel; // "corpus_label"
    std::optional<QString> origin;      // absent or "semantic" for a semantic theme

    // corpus slug "|" lower-cased canonical key (when present, even empty) else label "|" origin
    // else "semantic".
    QString id() const;

    static std::optional<KnowledgeSemanticTheme> fromJson(const QJsonObject& object);

    bool operator==(const KnowledgeSemanticTheme&) const = default;
};

size_t qHash(const KnowledgeSemanticTheme& theme, size_t seed = 0);

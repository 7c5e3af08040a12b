#pragma once

#include "knowledge/KnowledgeConnectionSource.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>

// A topic theme inside one folder. Equality and hashing cover every field.
struct KnowledgeIntraCorpusTheme
{
    std::optional<QString> corpusSlug;  // "corpus_slug"
    std::optional<QString> corpusLabel; // "corpus_label"
    QString label;                      // required, as sent
    std::optional<QString> canonicalKey; // "canonical_key"
    std::optional<QStringList> sourceSlugs; // "source_slugs"
    std::optional<qint64> sourceCount;  // "source_count"
    std::optional<QList<KnowledgeConnectionSource>> sources;

    // corpus slug "|" canonical key when present (even empty), else the label.
    QString id() const;

    static std::optional<KnowledgeIntraCorpusTheme> fromJson(const QJsonObject& object);

    bool operator==(const KnowledgeIntraCorpusTheme&) const = default;
};

size_t qHash(const KnowledgeIntraCorpusTheme& theme, size_t seed = 0);

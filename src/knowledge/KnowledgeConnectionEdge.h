#pragma once

#include "knowledge/KnowledgeConnectionSource.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <cstddef>
#include <optional>

// A typed connection between two items; identified by its id. Equality and hashing cover
// every field.
struct KnowledgeConnectionEdge
{
    QString id; // required
    std::optional<QString> kind;
    std::optional<QString> corpusSlug;  // "corpus_slug"
    std::optional<QString> corpusLabel; // "corpus_label"
    std::optional<QString> src;
    std::optional<QString> dst;
    std::optional<QString> rationale;
    std::optional<double> confidence;
    std::optional<QString> themeKey;    // "theme_key"
    std::optional<qint64> sourceCount;  // "source_count"
    std::optional<QList<KnowledgeConnectionSource>> sources;

    static std::optional<KnowledgeConnectionEdge> fromJson(const QJsonObject& object);

    bool operator==(const KnowledgeConnectionEdge&) const = default;
};

size_t qHash(const KnowledgeConnectionEdge& edge, size_t seed = 0);

#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>

// One document that backs a theme or an edge of the connections reply. Equality and hashing
// cover every field.
struct KnowledgeConnectionSource
{
    std::optional<QString> slug;
    std::optional<QString> filename;
    std::optional<QString> relPath;            // "rel_path"
    std::optional<QString> corpusSlug;         // "corpus_slug"
    std::optional<QStringList> topicLabels;    // "topic_labels"
    std::optional<QString> connectionExcerpt;  // "connection_excerpt"
    std::optional<QString> passageLocator;     // "passage_locator"
    std::optional<QString> connectionRationale; // "connection_rationale"
    std::optional<qint64> charOffset;          // "char_offset"
    std::optional<QString> membership;         // "semantic", else by tag
    std::optional<qint64> page;

    // corpus slug "|" slug "|" filename (absent texts empty).
    QString id() const;

    static std::optional<KnowledgeConnectionSource> fromJson(const QJsonObject& object);

    bool operator==(const KnowledgeConnectionSource&) const = default;
};

size_t qHash(const KnowledgeConnectionSource& source, size_t seed = 0);

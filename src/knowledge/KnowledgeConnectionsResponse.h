#pragma once

#include "knowledge/KnowledgeClaim.h"
#include "knowledge/KnowledgeConnectionEdge.h"
#include "knowledge/KnowledgeConnectionSource.h"
#include "knowledge/KnowledgeContradiction.h"
#include "knowledge/KnowledgeEntity.h"
#include "knowledge/KnowledgeIntraCorpusTheme.h"
#include "knowledge/KnowledgeSearchResponse.h"
#include "knowledge/KnowledgeSemanticTheme.h"
#include "knowledge/KnowledgeSharedTopic.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <cstddef>
#include <optional>

// One connection sentence. Equality and hashing cover every field.
struct KnowledgeConnectionBullet
{
    std::optional<QString> corpusSlug;  // "corpus_slug"
    std::optional<QString> corpusLabel; // "corpus_label"
    std::optional<QString> text;

    // corpus slug ":" a signed 64-bit hash of the three fields, seeded per process: stable
    // within one run only.
    QString id() const;

    static std::optional<KnowledgeConnectionBullet> fromJson(const QJsonObject& object);

    bool operator==(const KnowledgeConnectionBullet&) const = default;
};

size_t qHash(const KnowledgeConnectionBullet& bullet, size_t seed = 0);

// A folder that has no connections index yet. Equality and hashing cover every field.
struct KnowledgeMissingConnectionsCorpus
{
    std::optional<QString> slug;
    std::optional<QString> label;
    std::optional<QString> reason;

    // The slug; without one, a fresh random UUID on every read.
    QString id() const;

    static std::optional<KnowledgeMissingConnectionsCorpus> fromJson(const QJsonObject& object);

    bool operator==(const KnowledgeMissingConnectionsCorpus&) const = default;
};

size_t qHash(const KnowledgeMissingConnectionsCorpus& corpus, size_t seed = 0);

// The detail of the theme the request asked about. Reply value: no id, no equality.
struct KnowledgeThemeDetail
{
    std::optional<QString> label;
    std::optional<QString> canonicalKey;        // "canonical_key"
    std::optional<QList<KnowledgeConnectionSource>> sources;
    std::optional<qint64> sourceCount;          // "source_count"
    std::optional<qint64> taggedSourceCount;    // "tagged_source_count"
    std::optional<qint64> semanticSourceCount;  // "semantic_source_count"
    std::optional<QList<KnowledgeConnectionEdge>> edges;

    static std::optional<KnowledgeThemeDetail> fromJson(const QJsonObject& object);
};

// The whole reply of GET "knowledge/connections"; one malformed element fails it whole.
struct KnowledgeConnectionsResponse
{
    std::optional<QList<KnowledgeSharedTopic>> sharedTopics;             // "shared_topics"
    std::optional<QList<KnowledgeConnectionBullet>> connectionBullets;   // "connection_bullets"
    std::optional<QList<KnowledgeSearchHitDTO>> relatedHits;             // "related_hits"
    std::optional<QList<KnowledgeIntraCorpusTheme>> intraCorpusThemes;   // "intra_corpus_themes"
    std::optional<QList<KnowledgeSemanticTheme>> semanticThemes;         // "semantic_themes"
    std::optional<QList<KnowledgeEntity>> entities;
    std::optional<QList<KnowledgeClaim>> claims;
    std::optional<QString> entitiesState;                                // "entities_state"
    std::optional<QList<KnowledgeContradiction>> contradictions;
    std::optional<QString> contradictionsState;                          // "contradictions_state"
    std::optional<QList<KnowledgeConnectionEdge>> edges;
    std::optional<KnowledgeThemeDetail> themeDetail;                     // "theme_detail"
    std::optional<bool> relatedSearched;                                 // "related_searched"
    std::optional<QList<KnowledgeMissingConnectionsCorpus>> missingConnectionsIndex; // "missing_connections_index"

    static std::optional<KnowledgeConnectionsResponse> fromJson(const QJsonObject& object);
    static std::optional<KnowledgeConnectionsResponse> fromBody(const QByteArray& body);
};

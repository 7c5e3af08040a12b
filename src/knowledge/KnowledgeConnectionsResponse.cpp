#include "knowledge/KnowledgeConnectionsResponse.h"

#include "platform/HashCombiner.h"
#include "platform/JsonMembers.h"

#include <QHashFunctions>
#include <QLatin1Char>
#include <QUuid>

QString KnowledgeConnectionBullet::id() const
{
    // The process-wide random seed keeps ids stable within one run, as the views need.
    const size_t hash = HashCombiner(QHashSeed::globalSeed())
                            .add(corpusSlug.value_or(QString()))
                            .add(corpusLabel)
                            .add(text.value_or(QString()))
                            .value();
    return corpusSlug.value_or(QString()) + QLatin1Char(':') + QString::number(static_cast<qint64>(hash));
}

std::optional<KnowledgeConnectionBullet> KnowledgeConnectionBullet::fromJson(const QJsonObject& object)
{
    KnowledgeConnectionBullet b;
    if (!readOptionalStringMember(object, QStringLiteral("corpus_slug"), b.corpusSlug)
        || !readOptionalStringMember(object, QStringLiteral("corpus_label"), b.corpusLabel)
        || !readOptionalStringMember(object, QStringLiteral("text"), b.text))
        return std::nullopt;
    return b;
}

size_t qHash(const KnowledgeConnectionBullet& b, size_t seed)
{
    return HashCombiner(seed).add(b.corpusSlug).add(b.corpusLabel).add(b.text).value();
}

QString KnowledgeMissingConnectionsCorpus::id() const
{
    if (slug)
        return *slug;
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

std::optional<KnowledgeMissingConnectionsCorpus> KnowledgeMissingConnectionsCorpus::fromJson(const QJsonObject& object)
{
    KnowledgeMissingConnectionsCorpus m;
    if (!readOptionalStringMember(object, QStringLiteral("slug"), m.slug)
        || !readOptionalStringMember(object, QStringLiteral("label"), m.label)
        || !readOptionalStringMember(object, QStringLiteral("reason"), m.reason))
        return std::nullopt;
    return m;
}

size_t qHash(const KnowledgeMissingConnectionsCorpus& m, size_t seed)
{
    return HashCombiner(seed).add(m.slug).add(m.label).add(m.reason).value();
}

std::optional<KnowledgeThemeDetail> KnowledgeThemeDetail::fromJson(const QJsonObject& object)
{
    KnowledgeThemeDetail d;
    if (!readOptionalStringMember(object, QStringLiteral("label"), d.label)
        || !readOptionalStringMember(object, QStringLiteral("canonical_key"), d.canonicalKey)
        || !readOptionalObjectListMember(object, QStringLiteral("sources"), d.sources, &KnowledgeConnectionSource::fromJson)
        || !readOptionalInt64Member(object, QStringLiteral("source_count"), d.sourceCount)
        || !readOptionalInt64Member(object, QStringLiteral("tagged_source_count"), d.taggedSourceCount)
        || !readOptionalInt64Member(object, QStringLiteral("semantic_source_count"), d.semanticSourceCount)
        || !readOptionalObjectListMember(object, QStringLiteral("edges"), d.edges, &KnowledgeConnectionEdge::fromJson))
        return std::nullopt;
    return d;
}

std::optional<KnowledgeConnectionsResponse> KnowledgeConnectionsResponse::fromJson(const QJsonObject& object)
{
    KnowledgeConnectionsResponse r;
    if (!readOptionalObjectListMember(object, QStringLiteral("shared_topics"), r.sharedTopics, &KnowledgeSharedTopic::fromJson)
        || !readOptionalObjectListMember(object, QStringLiteral("connection_bullets"), r.connectionBullets,
            &KnowledgeConnectionBullet::fromJson)
        || !readOptionalObjectListMember(object, QStringLiteral("related_hits"), r.relatedHits, &KnowledgeSearchHitDTO::fromJson)
        || !readOptionalObjectListMember(object, QStringLiteral("intra_corpus_themes"), r.intraCorpusThemes,
            &KnowledgeIntraCorpusTheme::fromJson)
        || !readOptionalObjectListMember(object, QStringLiteral("semantic_themes"), r.semanticThemes,
            &KnowledgeSemanticTheme::fromJson)
        || !readOptionalObjectListMember(object, QStringLiteral("entities"), r.entities, &KnowledgeEntity::fromJson)
        || !readOptionalObjectListMember(object, QStringLiteral("claims"), r.claims, &KnowledgeClaim::fromJson)
        || !readOptionalStringMember(object, QStringLiteral("entities_state"), r.entitiesState)
        || !readOptionalObjectListMember(object, QStringLiteral("contradictions"), r.contradictions,
            &KnowledgeContradiction::fromJson)
        || !readOptionalStringMember(object, QStringLiteral("contradictions_state"), r.contradictionsState)
        || !readOptionalObjectListMember(object, QStringLiteral("edges"), r.edges, &KnowledgeConnectionEdge::fromJson)
        || !readOptionalObjectMember(object, QStringLiteral("theme_detail"), r.themeDetail, &KnowledgeThemeDetail::fromJson)
        || !readOptionalBoolMember(object, QStringLiteral("related_searched"), r.relatedSearched)
        || !readOptionalObjectListMember(object, QStringLiteral("missing_connections_index"), r.missingConnectionsIndex,
            &KnowledgeMissingConnectionsCorpus::fromJson))
        return std::nullopt;
    return r;
}

std::optional<KnowledgeConnectionsResponse> KnowledgeConnectionsResponse::fromBody(const QByteArray& body)
{
    const std::optional<QJsonObject> object = jsonObjectOf(body);
    if (!object)
        return std::nullopt;
    return fromJson(*object);
}

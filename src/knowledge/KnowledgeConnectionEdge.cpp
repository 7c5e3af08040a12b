#include "knowledge/KnowledgeConnectionEdge.h"

#include "platform/HashCombiner.h"
#include "platform/JsonMembers.h"

std::optional<KnowledgeConnectionEdge> KnowledgeConnectionEdge::fromJson(const QJsonObject& object)
{
    const std::optional<QString> id = requiredStringMember(object, QStringLiteral("id"));
    if (!id)
        return std::nullopt;
    KnowledgeConnectionEdge e;
    e.id = *id;
    if (!readOptionalStringMember(object, QStringLiteral("kind"), e.kind)
        || !readOptionalStringMember(object, QStringLiteral("corpus_slug"), e.corpusSlug)
        || !readOptionalStringMember(object, QStringLiteral("corpus_label"), e.corpusLabel)
        || !readOptionalStringMember(object, QStringLiteral("src"), e.src)
        || !readOptionalStringMember(object, QStringLiteral("dst"), e.dst)
        || !readOptionalStringMember(object, QStringLiteral("rationale"), e.rationale)
        || !readOptionalDoubleMember(object, QStringLiteral("confidence"), e.confidence)
        || !readOptionalStringMember(object, QStringLiteral("theme_key"), e.themeKey)
        || !readOptionalInt64Member(object, QStringLiteral("source_count"), e.sourceCount)
        || !readOptionalObjectListMember(object, QStringLiteral("sources"), e.sources, &KnowledgeConnectionSource::fromJson))
        return std::nullopt;
    return e;
}

size_t qHash(const KnowledgeConnectionEdge& e, size_t seed)
{
    return HashCombiner(seed)
        .add(e.id)
        .add(e.kind)
        .add(e.corpusSlug)
        .add(e.corpusLabel)
        .add(e.src)
        .add(e.dst)
        .add(e.rationale)
        .add(e.confidence)
        .add(e.themeKey)
        .add(e.sourceCount)
        .add(e.sources)
        .value();
}

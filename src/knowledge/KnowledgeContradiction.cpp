#include "knowledge/KnowledgeContradiction.h"

#include "knowledge/KnowledgeClaim.h"
#include "platform/HashCombiner.h"
#include "platform/JsonMembers.h"

#include <QLatin1Char>

std::optional<KnowledgeContradictionClaimSide> KnowledgeContradictionClaimSide::fromJson(const QJsonObject& object)
{
    KnowledgeContradictionClaimSide side;
    std::optional<QString> text;
    if (!readOptionalStringMember(object, QStringLiteral("id"), side.id)
        || !readOptionalStringMember(object, QStringLiteral("text"), text)
        || !readOptionalStringMember(object, QStringLiteral("source_slug"), side.sourceSlug)
        || !readOptionalStringMember(object, QStringLiteral("source_name"), side.sourceName))
        return std::nullopt;
    side.text = text.value_or(QString()).trimmed();
    return side;
}

size_t qHash(const KnowledgeContradictionClaimSide& side, size_t seed)
{
    return HashCombiner(seed).add(side.id).add(side.text).add(side.sourceSlug).add(side.sourceName).value();
}

std::optional<KnowledgeContradiction> KnowledgeContradiction::fromJson(const QJsonObject& object)
{
    KnowledgeContradiction c;
    std::optional<QString> sentID;
    if (!readOptionalStringMember(object, QStringLiteral("id"), sentID)
        || !readOptionalStringMember(object, QStringLiteral("entity_key"), c.entityKey)
        || !readOptionalStringListMember(object, QStringLiteral("entity_keys"), c.entityKeys)
        || !readOptionalStringMember(object, QStringLiteral("entity_label"), c.entityLabel)
        || !readOptionalStringMember(object, QStringLiteral("kind"), c.kind)
        || !readOptionalDoubleMember(object, QStringLiteral("confidence"), c.confidence)
        || !readOptionalObjectMember(object, QStringLiteral("claim_a"), c.claimA, &KnowledgeContradictionClaimSide::fromJson)
        || !readOptionalObjectMember(object, QStringLiteral("claim_b"), c.claimB, &KnowledgeContradictionClaimSide::fromJson)
        || !readOptionalStringMember(object, QStringLiteral("corpus_slug"), c.corpusSlug))
        return std::nullopt;
    const QString sides = (c.claimA ? c.claimA->text : QString()) + QLatin1Char('|')
        + (c.claimB ? c.claimB->text : QString());
    c.id = knowledgeDerivedClaimID(c.corpusSlug, sentID, sides);
    return c;
}

size_t qHash(const KnowledgeContradiction& c, size_t seed)
{
    return HashCombiner(seed)
        .add(c.id)
        .add(c.entityKey)
        .add(c.entityKeys)
        .add(c.entityLabel)
        .add(c.kind)
        .add(c.confidence)
        .add(c.claimA)
        .add(c.claimB)
        .add(c.corpusSlug)
        .value();
}

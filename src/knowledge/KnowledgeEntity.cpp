#include "knowledge/KnowledgeEntity.h"

#include "knowledge/KnowledgeKeyText.h"
#include "platform/HashCombiner.h"
#include "platform/JsonMembers.h"

#include <QLatin1Char>

QString KnowledgeEntity::id() const
{
    const QString key = entityKey ? *entityKey : canonicalKey.value_or(label);
    return corpusSlug.value_or(QString()) + QLatin1Char('|') + key.toLower();
}

std::optional<KnowledgeEntity> KnowledgeEntity::fromJson(const QJsonObject& object)
{
    KnowledgeEntity e;
    std::optional<QString> label;
    if (!readOptionalStringMember(object, QStringLiteral("label"), label)
        || !readOptionalStringMember(object, QStringLiteral("entity_key"), e.entityKey)
        || !readOptionalStringMember(object, QStringLiteral("canonical_key"), e.canonicalKey)
        || !readOptionalStringMember(object, QStringLiteral("kind"), e.kind)
        || !readOptionalStringListMember(object, QStringLiteral("keywords"), e.keywords)
        || !readOptionalDoubleMember(object, QStringLiteral("salience"), e.salience)
        || !readOptionalInt64Member(object, QStringLiteral("mention_count"), e.mentionCount)
        || !readOptionalStringListMember(object, QStringLiteral("source_slugs"), e.sourceSlugs)
        || !readOptionalStringMember(object, QStringLiteral("corpus_slug"), e.corpusSlug))
        return std::nullopt;
    const QString trimmedLabel = label.value_or(QString()).trimmed();
    if (!trimmedLabel.isEmpty())
        e.label = trimmedLabel;
    else if (e.entityKey && !e.entityKey->trimmed().isEmpty())
        e.label = humanizedKnowledgeKey(*e.entityKey);
    else if (e.canonicalKey && !e.canonicalKey->trimmed().isEmpty())
        e.label = humanizedKnowledgeKey(*e.canonicalKey);
    else
        e.label = QStringLiteral("Entity");
    return e;
}

size_t qHash(const KnowledgeEntity& e, size_t seed)
{
    return HashCombiner(seed)
        .add(e.label)
        .add(e.entityKey)
        .add(e.canonicalKey)
        .add(e.kind)
        .add(e.keywords)
        .add(e.salience)
        .add(e.mentionCount)
        .add(e.sourceSlugs)
        .add(e.corpusSlug)
        .value();
}

#include "knowledge/KnowledgeSharedTopic.h"

#include "platform/HashCombiner.h"
#include "platform/JsonMembers.h"

std::optional<KnowledgeTopicCorpus> KnowledgeTopicCorpus::fromJson(const QJsonObject& object)
{
    KnowledgeTopicCorpus corpus;
    if (!readOptionalStringMember(object, QStringLiteral("slug"), corpus.slug)
        || !readOptionalStringMember(object, QStringLiteral("label"), corpus.label))
        return std::nullopt;
    return corpus;
}

size_t qHash(const KnowledgeTopicCorpus& corpus, size_t seed)
{
    return HashCombiner(seed).add(corpus.slug).add(corpus.label).value();
}

std::optional<KnowledgeSharedTopic> KnowledgeSharedTopic::fromJson(const QJsonObject& object)
{
    const std::optional<QString> topic = requiredStringMember(object, QStringLiteral("topic"));
    if (!topic)
        return std::nullopt;
    KnowledgeSharedTopic shared;
    shared.topic = *topic;
    if (!readOptionalObjectListMember(object, QStringLiteral("corpora"), shared.corpora, &KnowledgeTopicCorpus::fromJson))
        return std::nullopt;
    return shared;
}

size_t qHash(const KnowledgeSharedTopic& topic, size_t seed)
{
    return HashCombiner(seed).add(topic.topic).add(topic.corpora).value();
}

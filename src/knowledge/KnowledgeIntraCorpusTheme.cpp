#include "knowledge/KnowledgeIntraCorpusTheme.h"

#include "platform/HashCombiner.h"
#include "platform/JsonMembers.h"

#include <QLatin1Char>

QString KnowledgeIntraCorpusTheme::id() const
{
    return corpusSlug.value_or(QString()) + QLatin1Char('|') + canonicalKey.value_or(label);
}

std::optional<KnowledgeIntraCorpusTheme> KnowledgeIntraCorpusTheme::fromJson(const QJsonObject& object)
{
    const std::optional<QString> label = requiredStringMember(object, QStringLiteral("label"));
    if (!label)
        return std::nullopt;
    KnowledgeIntraCorpusTheme t;
    t.label = *label;
    if (!readOptionalStringMember(object, QStringLiteral("corpus_slug"), t.corpusSlug)
        || !readOptionalStringMember(object, QStringLiteral("corpus_label"), t.corpusLabel)
        || !readOptionalStringMember(object, QStringLiteral("canonical_key"), t.canonicalKey)
        || !readOptionalStringListMember(object, QStringLiteral("source_slugs"), t.sourceSlugs)
        || !readOptionalInt64Member(object, QStringLiteral("source_count"), t.sourceCount)
        || !readOptionalObjectListMember(object, QStringLiteral("sources"), t.sources, &KnowledgeConnectionSource::fromJson))
        return std::nullopt;
    return t;
}

size_t qHash(const KnowledgeIntraCorpusTheme& t, size_t seed)
{
    return HashCombiner(seed)
        .add(t.corpusSlug)
        .add(t.corpusLabel)
        .add(t.label)
        .add(t.canonicalKey)
        .add(t.sourceSlugs)
        .add(t.sourceCount)
        .add(t.sources)
        .value();
}

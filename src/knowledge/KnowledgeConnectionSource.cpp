#include "knowledge/KnowledgeConnectionSource.h"

#include "platform/HashCombiner.h"
#include "platform/JsonMembers.h"

#include <QLatin1Char>

QString KnowledgeConnectionSource::id() const
{
    return corpusSlug.value_or(QString()) + QLatin1Char('|') + slug.value_or(QString()) + QLatin1Char('|')
        + filename.value_or(QString());
}

std::optional<KnowledgeConnectionSource> KnowledgeConnectionSource::fromJson(const QJsonObject& object)
{
    KnowledgeConnectionSource s;
    if (!readOptionalStringMember(object, QStringLiteral("slug"), s.slug)
        || !readOptionalStringMember(object, QStringLiteral("filename"), s.filename)
        || !readOptionalStringMember(object, QStringLiteral("rel_path"), s.relPath)
        || !readOptionalStringMember(object, QStringLiteral("corpus_slug"), s.corpusSlug)
        || !readOptionalStringListMember(object, QStringLiteral("topic_labels"), s.topicLabels)
        || !readOptionalStringMember(object, QStringLiteral("connection_excerpt"), s.connectionExcerpt)
        || !readOptionalStringMember(object, QStringLiteral("passage_locator"), s.passageLocator)
        || !readOptionalStringMember(object, QStringLiteral("connection_rationale"), s.connectionRationale)
        || !readOptionalInt64Member(object, QStringLiteral("char_offset"), s.charOffset)
        || !readOptionalStringMember(object, QStringLiteral("membership"), s.membership)
        || !readOptionalInt64Member(object, QStringLiteral("page"), s.page))
        return std::nullopt;
    return s;
}

size_t qHash(const KnowledgeConnectionSource& s, size_t seed)
{
    return HashCombiner(seed)
        .add(s.slug)
        .add(s.filename)
        .add(s.relPath)
        .add(s.corpusSlug)
        .add(s.topicLabels)
        .add(s.connectionExcerpt)
        .add(s.passageLocator)
        .add(s.connectionRationale)
        .add(s.charOffset)
        .add(s.membership)
        .add(s.page)
        .value();
}

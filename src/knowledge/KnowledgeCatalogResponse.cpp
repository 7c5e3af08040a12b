#include "knowledge/KnowledgeCatalogResponse.h"

#include "platform/JsonMembers.h"

std::optional<KnowledgeCatalogResponse> KnowledgeCatalogResponse::fromJson(const QJsonObject& object)
{
    KnowledgeCatalogResponse r;
    if (!readOptionalStringMember(object, QStringLiteral("slug"), r.slug)
        || !readOptionalStringMember(object, QStringLiteral("label"), r.label)
        || !readOptionalStringMember(object, QStringLiteral("source_path"), r.sourcePath)
        || !readOptionalStringMember(object, QStringLiteral("digest_status"), r.digestStatus)
        || !readOptionalStringListMember(object, QStringLiteral("topics"), r.topics)
        || !readOptionalStringListMember(object, QStringLiteral("broad_topics"), r.broadTopics)
        || !readOptionalObjectListMember(object, QStringLiteral("sources"), r.sources, &KnowledgeCatalogSource::fromJson)
        || !readOptionalInt64Member(object, QStringLiteral("source_count"), r.sourceCount)
        || !readOptionalInt64Member(object, QStringLiteral("failed_source_count"), r.failedSourceCount))
        return std::nullopt;
    return r;
}

std::optional<KnowledgeCatalogResponse> KnowledgeCatalogResponse::fromBody(const QByteArray& body)
{
    const std::optional<QJsonObject> object = jsonObjectOf(body);
    if (!object)
        return std::nullopt;
    return fromJson(*object);
}

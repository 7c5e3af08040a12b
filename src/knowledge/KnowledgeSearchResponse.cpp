#include "knowledge/KnowledgeSearchResponse.h"

#include "platform/JsonMembers.h"

std::optional<KnowledgeSearchHitDTO> KnowledgeSearchHitDTO::fromJson(const QJsonObject& object)
{
    KnowledgeSearchHitDTO hit;
    if (!readOptionalStringMember(object, QStringLiteral("id"), hit.id)
        || !readOptionalStringMember(object, QStringLiteral("corpus_slug"), hit.corpusSlug)
        || !readOptionalStringMember(object, QStringLiteral("corpus_label"), hit.corpusLabel)
        || !readOptionalStringMember(object, QStringLiteral("source_slug"), hit.sourceSlug)
        || !readOptionalStringMember(object, QStringLiteral("source_name"), hit.sourceName)
        || !readOptionalStringMember(object, QStringLiteral("snippet"), hit.snippet)
        || !readOptionalStringMember(object, QStringLiteral("via"), hit.via)
        || !readOptionalInt64Member(object, QStringLiteral("page"), hit.page))
        return std::nullopt;
    return hit;
}

std::optional<KnowledgeSearchResponse> KnowledgeSearchResponse::fromJson(const QJsonObject& object)
{
    KnowledgeSearchResponse response;
    if (!readOptionalObjectListMember(object, QStringLiteral("hits"), response.hits, &KnowledgeSearchHitDTO::fromJson))
        return std::nullopt;
    return response;
}

std::optional<KnowledgeSearchResponse> KnowledgeSearchResponse::fromBody(const QByteArray& body)
{
    const std::optional<QJsonObject> object = jsonObjectOf(body);
    if (!object)
        return std::nullopt;
    return fromJson(*object);
}

std::optional<KnowledgeConversationResponse> KnowledgeConversationResponse::fromJson(const QJsonObject& object)
{
    const std::optional<QString> threadId = requiredStringMember(object, QStringLiteral("thread_id"));
    if (!threadId)
        return std::nullopt;
    KnowledgeConversationResponse response;
    response.threadId = *threadId;
    if (!readOptionalBoolMember(object, QStringLiteral("created"), response.created))
        return std::nullopt;
    return response;
}

std::optional<KnowledgeConversationResponse> KnowledgeConversationResponse::fromBody(const QByteArray& body)
{
    const std::optional<QJsonObject> object = jsonObjectOf(body);
    if (!object)
        return std::nullopt;
    return fromJson(*object);
}

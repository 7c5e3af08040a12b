#include "knowledge/KnowledgeGapRow.h"

#include "knowledge/KnowledgeJsonValues.h"
#include "platform/HashCombiner.h"
#include "platform/JsonMembers.h"
#include "platform/OptionalText.h"

#include <QJsonValue>

size_t qHash(const KnowledgeGapRow& row, size_t seed)
{
    return HashCombiner(seed).add(row.id).add(row.query).add(row.corpus).add(row.ts).value();
}

std::optional<KnowledgeGapRow> knowledgeGapRowFromJSON(const QJsonObject& object)
{
    const std::optional<QString> query = nonEmpty(optionalStringMember(object, QStringLiteral("query")));
    const std::optional<QString> id = nonEmpty(optionalStringMember(object, QStringLiteral("id")));
    if (!query || !id)
        return std::nullopt;
    return KnowledgeGapRow{*id, *query, stringMember(object, QStringLiteral("corpus")),
        stringMember(object, QStringLiteral("ts"))};
}

size_t qHash(const KnowledgeTopicConfidenceRow& row, size_t seed)
{
    return HashCombiner(seed)
        .add(row.id)
        .add(row.topic)
        .add(row.confidence)
        .add(row.answerCount)
        .add(row.lastAnswered)
        .value();
}

std::optional<KnowledgeTopicConfidenceRow> knowledgeTopicConfidenceRowFromJSON(const QJsonObject& object)
{
    const std::optional<QString> topic = nonEmpty(optionalStringMember(object, QStringLiteral("topic")));
    if (!topic)
        return std::nullopt;
    KnowledgeTopicConfidenceRow row;
    row.id = *topic;
    row.topic = *topic;
    const QJsonValue confidence = object.value(QStringLiteral("confidence"));
    row.confidence = confidence.isDouble() ? confidence.toDouble() : 0.5;
    row.answerCount = knowledgeJSONInt(object.value(QStringLiteral("answer_count"))).value_or(0);
    row.lastAnswered = stringMember(object, QStringLiteral("last_answered"));
    return row;
}

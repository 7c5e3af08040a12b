#include "knowledge/KnowledgeCorpusRow.h"

#include "knowledge/KnowledgeJsonValues.h"
#include "platform/HashCombiner.h"
#include "platform/JsonMembers.h"

#include <QJsonArray>
#include <QJsonValue>

size_t qHash(const KnowledgeCorpusRow& row, size_t seed)
{
    return HashCombiner(seed)
        .add(row.id)
        .add(row.slug)
        .add(row.label)
        .add(row.sourcePath)
        .add(row.digestStatus)
        .add(row.semanticIndexState)
        .add(row.searchIndexPending)
        .add(row.libraryReady)
        .add(row.storeConsistency)
        .add(row.sourceCount)
        .add(row.staleCount)
        .add(row.lastError)
        .add(row.resumable)
        .add(row.isEmpty)
        .value();
}

std::optional<KnowledgeCorpusRow> knowledgeCorpusRowFromJSON(const QJsonObject& object)
{
    const std::optional<QString> slug = optionalStringMember(object, QStringLiteral("slug"));
    if (!slug)
        return std::nullopt;
    KnowledgeCorpusRow row;
    row.id = *slug;
    row.slug = *slug;
    row.label = stringMember(object, QStringLiteral("label"), *slug);
    row.sourcePath = stringMember(object, QStringLiteral("source_path"));
    row.digestStatus = stringMember(object, QStringLiteral("digest_status"), QStringLiteral("unknown"));
    row.semanticIndexState = stringMember(object, QStringLiteral("semantic_index_state"), QStringLiteral("unknown"));
    row.searchIndexPending = knowledgeJSONBool(object.value(QStringLiteral("search_index_pending"))).value_or(false);
    row.libraryReady = knowledgeJSONBool(object.value(QStringLiteral("library_ready")));
    row.storeConsistency = parseKnowledgeStoreConsistency(object.value(QStringLiteral("store_consistency")));
    row.sourceCount = knowledgeJSONLenientInt(object.value(QStringLiteral("source_count"))).value_or(0);
    row.lastError = stringMember(object, QStringLiteral("last_error"));
    row.resumable = knowledgeJSONBool(object.value(QStringLiteral("resumable"))).value_or(false);
    row.isEmpty = knowledgeJSONBool(object.value(QStringLiteral("is_empty"))).value_or(false);
    return row;
}

KnowledgeCorpusListParse parseKnowledgeCorpusList(const QByteArray& body)
{
    const KnowledgeCorpusListParse failure{{}, QStringLiteral("Could not parse libraries list.")};
    const std::optional<QJsonObject> object = jsonObjectOf(body);
    if (!object || object->isEmpty())
        return failure;
    const QJsonValue corpora = object->value(QStringLiteral("corpora"));
    if (!corpora.isArray())
        return failure;
    const QJsonArray elements = corpora.toArray();
    KnowledgeCorpusListParse parsed;
    parsed.rows.reserve(elements.size());
    for (const QJsonValue& element : elements) {
        if (!element.isObject())
            return failure;
        if (std::optional<KnowledgeCorpusRow> row = knowledgeCorpusRowFromJSON(element.toObject()))
            parsed.rows.append(std::move(*row));
    }
    return parsed;
}

#include "knowledge/KnowledgeDocumentRef.h"

#include "platform/HashCombiner.h"
#include "platform/JsonMembers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QMimeData>

QString KnowledgeDocumentRef::mimeType()
{
    return QStringLiteral("application/x-kavo-knowledge-document+json");
}

std::optional<KnowledgeDocumentRef> KnowledgeDocumentRef::fromJson(const QJsonObject& object)
{
    const std::optional<QString> corpusSlug = requiredStringMember(object, QStringLiteral("corpusSlug"));
    const std::optional<QString> sourceSlug = requiredStringMember(object, QStringLiteral("sourceSlug"));
    const std::optional<QString> title = requiredStringMember(object, QStringLiteral("title"));
    if (!corpusSlug || !sourceSlug || !title)
        return std::nullopt;
    return KnowledgeDocumentRef{*corpusSlug, *sourceSlug, *title};
}

QJsonObject KnowledgeDocumentRef::toJson() const
{
    return QJsonObject{{QStringLiteral("corpusSlug"), corpusSlug},
        {QStringLiteral("sourceSlug"), sourceSlug},
        {QStringLiteral("title"), title}};
}

size_t qHash(const KnowledgeDocumentRef& ref, size_t seed)
{
    return HashCombiner(seed).add(ref.corpusSlug).add(ref.sourceSlug).add(ref.title).value();
}

QString KnowledgeDocumentMovePayload::mimeType()
{
    return QStringLiteral("application/json");
}

std::optional<KnowledgeDocumentMovePayload> KnowledgeDocumentMovePayload::fromJson(const QJsonObject& object)
{
    const QJsonValue refs = object.value(QStringLiteral("refs"));
    if (!refs.isArray())
        return std::nullopt;
    std::optional<QList<KnowledgeDocumentRef>> decoded;
    if (!readOptionalObjectListMember(object, QStringLiteral("refs"), decoded, &KnowledgeDocumentRef::fromJson))
        return std::nullopt;
    return KnowledgeDocumentMovePayload{decoded.value_or(QList<KnowledgeDocumentRef>())};
}

QJsonObject KnowledgeDocumentMovePayload::toJson() const
{
    QJsonArray array;
    for (const KnowledgeDocumentRef& ref : refs)
        array.append(ref.toJson());
    return QJsonObject{{QStringLiteral("refs"), array}};
}

QMimeData* KnowledgeDocumentMovePayload::toMimeData() const
{
    auto* data = new QMimeData;
    data->setData(mimeType(), QJsonDocument(toJson()).toJson(QJsonDocument::Compact));
    return data;
}

size_t qHash(const KnowledgeDocumentMovePayload& payload, size_t seed)
{
    HashCombiner combiner(seed);
    combiner.add(payload.refs.size());
    for (const KnowledgeDocumentRef& ref : payload.refs)
        combiner.add(ref.corpusSlug).add(ref.sourceSlug).add(ref.title);
    return combiner.value();
}

QList<KnowledgeDocumentRef> knowledgeDocumentRefsFromMimeData(const QMimeData& data)
{
    QList<KnowledgeDocumentRef> refs;
    if (data.hasFormat(KnowledgeDocumentMovePayload::mimeType())) {
        if (const std::optional<QJsonObject> object = jsonObjectOf(data.data(KnowledgeDocumentMovePayload::mimeType()))) {
            if (const std::optional<KnowledgeDocumentMovePayload> payload = KnowledgeDocumentMovePayload::fromJson(*object))
                refs.append(payload->refs);
        }
    }
    if (data.hasFormat(KnowledgeDocumentRef::mimeType())) {
        if (const std::optional<QJsonObject> object = jsonObjectOf(data.data(KnowledgeDocumentRef::mimeType()))) {
            if (const std::optional<KnowledgeDocumentRef> ref = KnowledgeDocumentRef::fromJson(*object))
                refs.append(*ref);
        }
    }
    return refs;
}

QHash<QString, QList<KnowledgeDocumentRef>> knowledgeDocumentRefsByKey(const QList<KnowledgeDocumentRef>& refs)
{
    QHash<QString, QList<KnowledgeDocumentRef>> groups;
    for (const KnowledgeDocumentRef& ref : refs)
        groups[ref.corpusSlug + QLatin1Char(':') + ref.sourceSlug].append(ref);
    return groups;
}

#include "knowledge/KnowledgeGraphSuggestionRow.h"

#include "knowledge/KnowledgeGraphNeighborRow.h"
#include "platform/HashCombiner.h"
#include "platform/JsonMembers.h"

#include <QJsonValue>
#include <QUuid>

namespace {

constexpr qsizetype kGraphSuggestionLabelLimit = 80;

// The label text, else the id text, else nothing; an empty label text still wins.
std::optional<QString> suggestionEndText(const QJsonObject& object, const QString& labelKey, const QString& idKey)
{
    if (std::optional<QString> label = optionalStringMember(object, labelKey))
        return label;
    return optionalStringMember(object, idKey);
}

QString suggestionOtherNodeId(const QJsonObject& object, const QString& focusNodeId)
{
    const QString explicitOther = stringMember(object, QStringLiteral("other_node_id"));
    if (!explicitOther.isEmpty())
        return explicitOther;
    const QString src = stringMember(object, QStringLiteral("src_id"));
    const QString dst = stringMember(object, QStringLiteral("dst_id"));
    if (src == focusNodeId)
        return dst;
    if (dst == focusNodeId)
        return src;
    return dst.isEmpty() ? src : dst;
}

} // namespace

size_t qHash(const KnowledgeGraphSuggestionRow& row, size_t seed)
{
    return HashCombiner(seed)
        .add(row.id)
        .add(row.srcLabel)
        .add(row.dstLabel)
        .add(row.confidence)
        .add(row.otherNodeId)
        .value();
}

KnowledgeGraphSuggestionRow knowledgeGraphSuggestionRowFromJSON(const QJsonObject& object, const QString& focusNodeId)
{
    KnowledgeGraphSuggestionRow row;
    row.id = optionalStringMember(object, QStringLiteral("id"))
                 .value_or(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    row.srcLabel = clippedKnowledgeGraphLabel(
        suggestionEndText(object, QStringLiteral("src_label"), QStringLiteral("src_id")), kGraphSuggestionLabelLimit);
    row.dstLabel = clippedKnowledgeGraphLabel(
        suggestionEndText(object, QStringLiteral("dst_label"), QStringLiteral("dst_id")), kGraphSuggestionLabelLimit);
    const QJsonValue confidence = object.value(QStringLiteral("confidence"));
    if (confidence.isDouble())
        row.confidence = confidence.toDouble();
    row.otherNodeId = suggestionOtherNodeId(object, focusNodeId);
    return row;
}

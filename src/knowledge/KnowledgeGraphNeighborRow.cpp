#include "knowledge/KnowledgeGraphNeighborRow.h"

#include "platform/HashCombiner.h"
#include "platform/JsonMembers.h"
#include "text/GraphemeText.h"

#include <QJsonValue>
#include <QUuid>

namespace {

constexpr qsizetype kGraphNeighborTitleLimit = 80;

} // namespace

size_t qHash(const KnowledgeGraphNeighborRow& row, size_t seed)
{
    return HashCombiner(seed)
        .add(row.id)
        .add(row.title)
        .add(row.linkKind)
        .add(row.status)
        .add(row.confidence)
        .add(row.neighborId)
        .value();
}

QString clippedKnowledgeGraphLabel(const std::optional<QString>& text, qsizetype limit)
{
    const QString trimmed = text.value_or(QString()).trimmed();
    if (limit < 2 || GraphemeText::countUpTo(trimmed, limit) <= limit)
        return trimmed;
    return GraphemeText::left(trimmed, limit - 1) + QChar(0x2026);
}

KnowledgeGraphNeighborRow knowledgeGraphNeighborRowFromJSON(const QJsonObject& object)
{
    KnowledgeGraphNeighborRow row;
    row.neighborId = optionalStringMember(object, QStringLiteral("neighbor_id"))
                         .value_or(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    row.id = row.neighborId;
    std::optional<QString> title = optionalStringMember(object, QStringLiteral("title"));
    if (!title)
        title = optionalStringMember(object, QStringLiteral("filename"));
    row.title = clippedKnowledgeGraphLabel(title.value_or(row.neighborId), kGraphNeighborTitleLimit);
    row.linkKind = stringMember(object, QStringLiteral("link_kind"));
    row.status = stringMember(object, QStringLiteral("status"), QStringLiteral("active"));
    const QJsonValue confidence = object.value(QStringLiteral("confidence"));
    if (confidence.isDouble())
        row.confidence = confidence.toDouble();
    return row;
}

#include "knowledge/KnowledgeGraphStats.h"

#include "knowledge/KnowledgeJsonValues.h"

#include <QJsonValue>
#include <QString>

KnowledgeGraphStats KnowledgeGraphStats::fromJson(const QJsonObject& object)
{
    const auto count = [&object](const char* key) {
        return knowledgeJSONInt(object.value(QLatin1String(key))).value_or(0);
    };
    KnowledgeGraphStats stats;
    stats.active = count("active");
    stats.suggested = count("suggested");
    stats.rejected = count("rejected");
    stats.embeddedChunks = count("embedded_chunks");
    stats.sequenceActive = count("sequence_active");
    stats.conceptActive = count("concept_active");
    const QJsonValue capHit = object.value(QStringLiteral("cap_hit"));
    stats.capHit = capHit.isBool() ? capHit.toBool() : (capHit.isDouble() && capHit.toDouble() != 0);
    stats.pairCap = count("pair_cap");
    return stats;
}

#include "knowledge/KnowledgeStoreConsistency.h"

#include "knowledge/KnowledgeJsonValues.h"
#include "platform/HashCombiner.h"

#include <QJsonArray>
#include <QJsonObject>

const KnowledgeStoreConsistency& KnowledgeStoreConsistency::healthy()
{
    static const KnowledgeStoreConsistency shared;
    return shared;
}

size_t qHash(const KnowledgeStoreConsistency& consistency, size_t seed)
{
    return HashCombiner(seed)
        .add(consistency.consistent)
        .add(consistency.driftReasons)
        .add(consistency.recommendedAction)
        .value();
}

KnowledgeStoreConsistency parseKnowledgeStoreConsistency(const QJsonValue& value)
{
    if (value.isUndefined() || value.isNull())
        return KnowledgeStoreConsistency::healthy();
    KnowledgeStoreConsistency result;
    if (!value.isObject()) {
        result.consistent = false;
        result.recommendedAction = QStringLiteral("wait");
        return result;
    }
    const QJsonObject object = value.toObject();
    result.consistent = knowledgeJSONBool(object.value(QStringLiteral("consistent"))).value_or(false);
    const QJsonValue reasons = object.value(QStringLiteral("drift_reasons"));
    if (reasons.isArray()) {
        for (const QJsonValue& reason : reasons.toArray()) {
            if (reason.isString())
                result.driftReasons.append(reason.toString());
        }
    }
    const QJsonValue action = object.value(QStringLiteral("recommended_action"));
    const QString word = action.isString() ? action.toString().trimmed().toLower() : QString();
    result.recommendedAction = word.isEmpty() ? QStringLiteral("none") : word;
    return result;
}

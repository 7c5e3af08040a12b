#include "knowledge/KnowledgeClaim.h"

#include "knowledge/KnowledgeKeyText.h"
#include "platform/HashCombiner.h"
#include "platform/JsonMembers.h"

#include <QLatin1Char>
#include <QLatin1String>

QString knowledgeDerivedClaimID(const std::optional<QString>& corpusSlug, const std::optional<QString>& sentID,
    const QString& hashedText)
{
    const QString prefix = corpusSlug.value_or(QString());
    const QString trimmedID = sentID.value_or(QString()).trimmed();
    if (!trimmedID.isEmpty())
        return prefix + QLatin1Char('|') + trimmedID;
    return prefix + QLatin1String("|h") + QString::number(djb2Hash(5381, hashedText));
}

std::optional<QString> KnowledgeClaim::entityDisplayLabel() const
{
    if (!entityLabels)
        return std::nullopt;
    for (const QString& label : *entityLabels) {
        const QString trimmed = label.trimmed();
        if (!trimmed.isEmpty() && trimmed != QLatin1String("Entity"))
            return trimmed;
    }
    return std::nullopt;
}

std::optional<KnowledgeClaim> KnowledgeClaim::fromJson(const QJsonObject& object)
{
    KnowledgeClaim c;
    std::optional<QString> sentID;
    std::optional<QString> text;
    if (!readOptionalStringMember(object, QStringLiteral("id"), sentID)
        || !readOptionalStringMember(object, QStringLiteral("claim_text"), text)
        || !readOptionalStringListMember(object, QStringLiteral("entity_keys"), c.entityKeys)
        || !readOptionalStringListMember(object, QStringLiteral("entity_labels"), c.entityLabels)
        || !readOptionalStringMember(object, QStringLiteral("source_slug"), c.sourceSlug)
        || !readOptionalDoubleMember(object, QStringLiteral("confidence"), c.confidence)
        || !readOptionalStringMember(object, QStringLiteral("corpus_slug"), c.corpusSlug))
        return std::nullopt;
    c.claimText = text.value_or(QString()).trimmed();
    c.id = knowledgeDerivedClaimID(c.corpusSlug, sentID, c.claimText);
    return c;
}

size_t qHash(const KnowledgeClaim& c, size_t seed)
{
    return HashCombiner(seed)
        .add(c.id)
        .add(c.claimText)
        .add(c.entityKeys)
        .add(c.entityLabels)
        .add(c.sourceSlug)
        .add(c.confidence)
        .add(c.corpusSlug)
        .value();
}

#include "settings/AbilityGrant.h"

#include "platform/JsonMembers.h"

#include <QJsonArray>

std::optional<AbilityGrant> AbilityGrant::fromJSON(const QJsonObject& element)
{
    const QJsonValue id = element.value(QStringLiteral("ability_id"));
    if (!id.isString())
        return std::nullopt;
    if (element.value(QStringLiteral("standing_grant")) != QJsonValue(true))
        return std::nullopt;
    const QJsonObject grant = element.value(QStringLiteral("grant")).toObject();
    const QJsonObject bounds = grant.value(QStringLiteral("bounds")).toObject();

    AbilityGrant result;
    result.id = id.toString();
    result.label = stringMember(element, QStringLiteral("label"), result.id);
    result.level = stringMember(grant, QStringLiteral("level"), QString::fromLatin1(AbilityLevel::ask));
    result.maxActionsPerDay = requiredInt64Member(bounds, QStringLiteral("max_actions_per_day")).value_or(0);
    result.activeHoursOnly = boolMember(bounds, QStringLiteral("active_hours_only"), true);
    std::optional<QStringList> list;
    if (readOptionalStringListMember(bounds, QStringLiteral("source_prefixes"), list) && list)
        result.sourcePrefixes = *list;
    result.usageToday = requiredInt64Member(element, QStringLiteral("usage_today")).value_or(0);
    result.privileged = boolMember(element, QStringLiteral("privileged"), false);
    if (readOptionalStringListMember(bounds, QStringLiteral("recipient_allowlist"), list) && list)
        result.recipientAllowlist = *list;
    return result;
}

QJsonObject AbilityGrant::saveBody() const
{
    const QJsonObject bounds{
        {QStringLiteral("source_prefixes"), QJsonArray::fromStringList(sourcePrefixes)},
        {QStringLiteral("max_actions_per_day"), maxActionsPerDay},
        {QStringLiteral("active_hours_only"), activeHoursOnly},
        {QStringLiteral("recipient_allowlist"), QJsonArray::fromStringList(recipientAllowlist)},
    };
    return QJsonObject{{QStringLiteral("level"), level}, {QStringLiteral("bounds"), bounds}};
}

std::optional<PendingGrantOffer> PendingGrantOffer::fromJSON(const QJsonValue& element)
{
    if (!element.isObject())
        return std::nullopt;
    const QJsonObject object = element.toObject();
    const QJsonValue id = object.value(QStringLiteral("id"));
    const QJsonValue ability = object.value(QStringLiteral("ability_id"));
    if (!id.isString() || !ability.isString())
        return std::nullopt;
    PendingGrantOffer offer;
    offer.id = id.toString();
    offer.abilityID = ability.toString();
    offer.suggestedLevel = stringMember(object, QStringLiteral("suggested_level"), QString::fromLatin1(AbilityLevel::ask));
    offer.rationale = stringMember(object, QStringLiteral("rationale"));
    offer.createdAt = stringMember(object, QStringLiteral("created_at"));
    return offer;
}

QStringList AbilityLevel::all()
{
    return {QString::fromLatin1(off), QString::fromLatin1(notify), QString::fromLatin1(ask), QString::fromLatin1(allowed)};
}

QString AbilityLevel::label(const QString& level)
{
    if (level == QLatin1String(off))
        return QStringLiteral("Off");
    if (level == QLatin1String(notify))
        return QStringLiteral("Notify");
    if (level == QLatin1String(ask))
        return QStringLiteral("Ask");
    if (level == QLatin1String(allowed))
        return QStringLiteral("Allowed");
    return level;
}

std::optional<QList<AbilityGrant>> parseAbilities(const QJsonValue& body)
{
    const QJsonValue abilities = body.toObject().value(QStringLiteral("abilities"));
    if (!body.isObject() || !abilities.isArray())
        return std::nullopt;
    QList<AbilityGrant> grants;
    for (const QJsonValue& element : abilities.toArray()) {
        if (!element.isObject())
            return std::nullopt;
        if (std::optional<AbilityGrant> grant = AbilityGrant::fromJSON(element.toObject()))
            grants.append(*grant);
    }
    if (grants.isEmpty())
        return std::nullopt;
    return grants;
}

QList<PendingGrantOffer> parsePendingOffers(const QJsonValue& body)
{
    QList<PendingGrantOffer> offers;
    const QJsonValue list = body.toObject().value(QStringLiteral("offers"));
    if (!list.isArray())
        return offers;
    for (const QJsonValue& element : list.toArray())
        if (std::optional<PendingGrantOffer> offer = PendingGrantOffer::fromJSON(element))
            offers.append(*offer);
    return offers;
}

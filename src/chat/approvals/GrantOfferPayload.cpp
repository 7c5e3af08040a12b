#include "chat/approvals/GrantOfferPayload.h"

#include "chat/engine/OfferBlockText.h"
#include "chat/engine/ToolCatalogue.h"

const QString& GrantOfferPayload::startMarker()
{
    static const QString marker = QStringLiteral("<<<kavo_grant_offer>>>");
    return marker;
}

const QSet<QString>& GrantOfferPayload::toolNames()
{
    return ToolCatalogue::names(ToolGroup::abilityGrant);
}

const QSet<QString>& GrantOfferPayload::allowedAbilities()
{
    static const QSet<QString> names{QStringLiteral("anticipatory_work"), QStringLiteral("email"), QStringLiteral("email_send")};
    return names;
}

const QSet<QString>& GrantOfferPayload::allowedLevels()
{
    static const QSet<QString> names{QStringLiteral("allowed"), QStringLiteral("notify"), QStringLiteral("ask")};
    return names;
}

const QSet<QString>& GrantOfferPayload::privilegedAbilities()
{
    static const QSet<QString> names{QStringLiteral("email_send")};
    return names;
}

std::optional<GrantOfferPayload> GrantOfferPayload::parse(const QString& text)
{
    const std::optional<QJsonObject> object = OfferBlockText::firstBlockObject(text, startMarker());
    if (!object)
        return std::nullopt;
    const std::optional<QString> ability = OfferBlockText::stringMember(*object, QStringLiteral("ability"));
    const std::optional<QString> level = OfferBlockText::stringMember(*object, QStringLiteral("suggested_level"));
    const std::optional<QString> offerID = OfferBlockText::stringMember(*object, QStringLiteral("offer_id"));
    if (!ability || !level || !offerID)
        return std::nullopt;
    GrantOfferPayload offer;
    offer.abilityID = OfferBlockText::trimmed(*ability).toLower();
    offer.suggestedLevel = OfferBlockText::trimmed(*level).toLower();
    offer.offerID = OfferBlockText::trimmed(*offerID);
    if (!allowedAbilities().contains(offer.abilityID) || !allowedLevels().contains(offer.suggestedLevel)
        || offer.offerID.isEmpty())
        return std::nullopt;
    const QString title = OfferBlockText::trimmed(OfferBlockText::stringMember(*object, QStringLiteral("title")).value_or(QString()));
    offer.title = OfferBlockText::prefixCharacters(title.isEmpty() ? QStringLiteral("Make this a standing permission?") : title, 80);
    offer.body = OfferBlockText::prefixCharacters(
        OfferBlockText::trimmed(OfferBlockText::stringMember(*object, QStringLiteral("body")).value_or(QString())), 400);
    offer.rationale = OfferBlockText::prefixCharacters(
        OfferBlockText::trimmed(OfferBlockText::stringMember(*object, QStringLiteral("rationale")).value_or(QString())), 400);
    offer.privileged = privilegedAbilities().contains(offer.abilityID);
    return offer;
}

QString GrantOfferPayload::stripMarker(const QString& text)
{
    return OfferBlockText::strippingFirstBlock(text, startMarker());
}

std::optional<GrantOfferPayload> GrantOfferPayload::parseFromTool(const std::optional<QString>& toolName, const QString& text)
{
    if (!toolName || !toolNames().contains(OfferBlockText::trimmed(*toolName)))
        return std::nullopt;
    return parse(text);
}

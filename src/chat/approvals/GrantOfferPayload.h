#pragma once

#include <QSet>
#include <QString>

#include <optional>

// An in-chat offer to make an ability a standing permission, carried in a
// "propose_ability_grant" result between "<<<kavo_grant_offer>>>" and "<<<end>>>".
struct GrantOfferPayload
{
    QString offerID;
    QString abilityID;
    QString suggestedLevel;
    QString rationale;
    QString title;
    QString body;
    bool privileged = false;

    bool operator==(const GrantOfferPayload&) const = default;

    static const QString& startMarker();
    static const QSet<QString>& toolNames();
    static const QSet<QString>& allowedAbilities();
    static const QSet<QString>& allowedLevels();
    // Abilities that may not act without asking unless the owner authenticates.
    static const QSet<QString>& privilegedAbilities();

    static std::optional<GrantOfferPayload> parse(const QString& text);
    static QString stripMarker(const QString& text);
    // parse() only for a bubble of a tool that may make this offer.
    static std::optional<GrantOfferPayload> parseFromTool(const std::optional<QString>& toolName, const QString& text);
};

#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The standing grant of one of the agent's abilities: the level up to which it may act on its
// own and the bounds within which it may do so. Read from one element of GET "abilities".
struct AbilityGrant
{
    QString id;
    QString label;
    QString level;
    qint64 maxActionsPerDay = 0; // 0: no limit
    bool activeHoursOnly = true;
    QStringList sourcePrefixes;  // carried back unchanged; no control edits it
    qint64 usageToday = 0;
    bool privileged = false;
    QStringList recipientAllowlist;

    bool operator==(const AbilityGrant&) const = default;

    // Nothing for an element without an "ability_id" string or without "standing_grant" true.
    static std::optional<AbilityGrant> fromJSON(const QJsonObject& element);
    // The PUT body: {"level", "bounds"}; label, use and the privileged flag stay here.
    QJsonObject saveBody() const;
};

// An offer the agent made while chatting to change a grant, not answered yet.
struct PendingGrantOffer
{
    QString id;
    QString abilityID;
    QString suggestedLevel;
    QString rationale;
    QString createdAt; // as the backend wrote it

    bool operator==(const PendingGrantOffer&) const = default;

    static std::optional<PendingGrantOffer> fromJSON(const QJsonValue& element);
};

// The four levels, in the order every picker lists them.
namespace AbilityLevel {
inline constexpr auto off = "off";
inline constexpr auto notify = "notify";
inline constexpr auto ask = "ask";
inline constexpr auto allowed = "allowed";
QStringList all();
// "Off", "Notify", "Ask", "Allowed"; an unknown value is its own label.
QString label(const QString& level);
} // namespace AbilityLevel

// The grants of a GET "abilities" body in the backend's order; nothing when the body is not an
// object with an "abilities" array of objects, or when no grant is left after skipping.
std::optional<QList<AbilityGrant>> parseAbilities(const QJsonValue& body);
// The offers of a GET "grant-offers/pending" body; empty for a body without an "offers" array.
QList<PendingGrantOffer> parsePendingOffers(const QJsonValue& body);

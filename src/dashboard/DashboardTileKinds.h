#pragma once

#include "platform/PimStore.h"

#include <QColor>
#include <QLatin1String>
#include <QString>

#include <optional>

class QJsonObject;
class QWidget;
struct DashboardTilePayload;
struct KavoTheme;

// The kinds of dashboard tile, one entry each: how a payload of the kind reads what is its own,
// which body shows it, the card's accent and the access the tile needs. A kind the registry does
// not hold (a plug-in's) gets the generic entry. A new kind is one entry in DashboardTileKinds.cpp
// beside its own body's files.
struct DashboardTileKind
{
    // The "kind" string of its payloads; empty for the generic entry.
    QLatin1String name;
    // Reads the kind's own keys (after the keys every payload reads); false fails the payload.
    bool (*decode)(const QJsonObject& object, DashboardTilePayload& payload) = nullptr;
    // The tile's body for a payload of the kind.
    QWidget* (*makeBody)(const DashboardTilePayload& payload, QWidget* parent) = nullptr;
    // The card's accent; none when absent.
    std::optional<QColor> (*accent)(const DashboardTilePayload& payload, const KavoTheme& theme) = nullptr;
    // The desktop data the tile shows and asks access to (calendar events, reminders); none when absent.
    std::optional<PimEntity> access;

    bool isGeneric() const { return name.isEmpty(); }
};

// The kinds the dashboard knows by name, for what finds a tile of one.
namespace DashboardTileKindName {
inline constexpr QLatin1String weather("weather");
inline constexpr QLatin1String calendar("calendar");
inline constexpr QLatin1String reminders("reminders");
inline constexpr QLatin1String markets("markets");
inline constexpr QLatin1String news("news");
inline constexpr QLatin1String memoryNote("memory_note");
inline constexpr QLatin1String systemVitals("system_vitals");
inline constexpr QLatin1String kanban("kanban");
} // namespace DashboardTileKindName

// The entry of a kind, or the generic entry for any other string.
const DashboardTileKind& dashboardTileKind(const QString& kind);

// Whether a payload's tile asks for calendar access when retried (its kind shows calendar events).
bool dashboardTileShowsCalendar(const DashboardTilePayload& payload);

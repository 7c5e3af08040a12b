#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// How large a tile is drawn; coded as its raw string.
enum class DashboardTileLayout { Compact, Wide, Feature, Full, Hero };

QList<DashboardTileLayout> allDashboardTileLayouts();
QString dashboardTileLayoutRawValue(DashboardTileLayout layout);
// The layout whose raw value equals the text exactly; nothing for any other text.
std::optional<DashboardTileLayout> dashboardTileLayoutFromRawValue(const QString& raw);
// A manifest's layout text: absent, empty, "default" or unknown give compact.
DashboardTileLayout dashboardTileLayoutFromManifestValue(const std::optional<QString>& value);

// One tile the backend offers; its payload is fetched from `url`.
struct DashboardManifestTile
{
    QString slug;
    QString title;
    std::optional<QString> tileID;
    std::optional<QString> path;
    QString url;
    std::optional<qint64> refreshSeconds;
    std::optional<qint64> priority;
    std::optional<QString> layout;

    static std::optional<DashboardManifestTile> fromJson(const QJsonObject& object);
    QJsonObject toJson() const;
    bool operator==(const DashboardManifestTile&) const = default;
};

// The list of tiles (GET "dashboard/manifest").
struct DashboardManifest
{
    QList<DashboardManifestTile> tiles;
    std::optional<QMap<QString, QString>> tileLayoutOverrides;

    static std::optional<DashboardManifest> fromJson(const QJsonObject& object);
    QJsonObject toJson() const;
    bool operator==(const DashboardManifest&) const = default;

    // The layout a tile is drawn with: its override when the map has the slug, else its own.
    DashboardTileLayout effectiveLayout(const DashboardManifestTile& tile) const;
};

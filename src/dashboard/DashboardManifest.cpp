#include "dashboard/DashboardManifest.h"

#include "platform/JsonMembers.h"

#include <QJsonArray>

QList<DashboardTileLayout> allDashboardTileLayouts()
{
    return {DashboardTileLayout::Compact, DashboardTileLayout::Wide, DashboardTileLayout::Feature,
            DashboardTileLayout::Full, DashboardTileLayout::Hero};
}

QString dashboardTileLayoutRawValue(DashboardTileLayout layout)
{
    switch (layout) {
    case DashboardTileLayout::Compact: return QStringLiteral("compact");
    case DashboardTileLayout::Wide: return QStringLiteral("wide");
    case DashboardTileLayout::Feature: return QStringLiteral("feature");
    case DashboardTileLayout::Full: return QStringLiteral("full");
    case DashboardTileLayout::Hero: return QStringLiteral("hero");
    }
    return QStringLiteral("compact");
}

std::optional<DashboardTileLayout> dashboardTileLayoutFromRawValue(const QString& raw)
{
    for (DashboardTileLayout layout : allDashboardTileLayouts()) {
        if (dashboardTileLayoutRawValue(layout) == raw)
            return layout;
    }
    return std::nullopt;
}

DashboardTileLayout dashboardTileLayoutFromManifestValue(const std::optional<QString>& value)
{
    if (!value)
        return DashboardTileLayout::Compact;
    return dashboardTileLayoutFromRawValue(*value).value_or(DashboardTileLayout::Compact);
}

std::optional<DashboardManifestTile> DashboardManifestTile::fromJson(const QJsonObject& object)
{
    DashboardManifestTile tile;
    const std::optional<QString> slug = requiredStringMember(object, QStringLiteral("slug"));
    const std::optional<QString> title = requiredStringMember(object, QStringLiteral("title"));
    const std::optional<QString> url = requiredStringMember(object, QStringLiteral("url"));
    if (!slug || !title || !url)
        return std::nullopt;
    tile.slug = *slug;
    tile.title = *title;
    tile.url = *url;
    if (!readOptionalStringMember(object, QStringLiteral("path"), tile.path)
        || !readOptionalInt64Member(object, QStringLiteral("priority"), tile.priority)
        || !readOptionalStringMember(object, QStringLiteral("layout"), tile.layout)
        || !readOptionalStringMember(object, QStringLiteral("id"), tile.tileID)
        || !readOptionalInt64Member(object, QStringLiteral("refresh_seconds"), tile.refreshSeconds))
        return std::nullopt;
    return tile;
}

QJsonObject DashboardManifestTile::toJson() const
{
    QJsonObject object{{QStringLiteral("slug"), slug}, {QStringLiteral("title"), title}, {QStringLiteral("url"), url}};
    if (path)
        object.insert(QStringLiteral("path"), *path);
    if (priority)
        object.insert(QStringLiteral("priority"), *priority);
    if (layout)
        object.insert(QStringLiteral("layout"), *layout);
    if (tileID)
        object.insert(QStringLiteral("id"), *tileID);
    if (refreshSeconds)
        object.insert(QStringLiteral("refresh_seconds"), *refreshSeconds);
    return object;
}

std::optional<DashboardManifest> DashboardManifest::fromJson(const QJsonObject& object)
{
    DashboardManifest manifest;
    const QJsonValue tiles = object.value(QStringLiteral("tiles"));
    if (!tiles.isArray())
        return std::nullopt;
    for (const QJsonValue& element : tiles.toArray()) {
        if (!element.isObject())
            return std::nullopt;
        std::optional<DashboardManifestTile> tile = DashboardManifestTile::fromJson(element.toObject());
        if (!tile)
            return std::nullopt;
        manifest.tiles.append(std::move(*tile));
    }
    const QJsonValue overrides = object.value(QStringLiteral("tile_layout_overrides"));
    if (overrides.isUndefined() || overrides.isNull())
        return manifest;
    if (!overrides.isObject())
        return std::nullopt;
    QMap<QString, QString> map;
    const QJsonObject overridesObject = overrides.toObject();
    for (auto it = overridesObject.begin(); it != overridesObject.end(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
        map.insert(it.key(), it.value().toString());
    }
    manifest.tileLayoutOverrides = map;
    return manifest;
}

QJsonObject DashboardManifest::toJson() const
{
    QJsonArray array;
    for (const DashboardManifestTile& tile : tiles)
        array.append(tile.toJson());
    QJsonObject object{{QStringLiteral("tiles"), array}};
    if (tileLayoutOverrides) {
        QJsonObject map;
        for (auto it = tileLayoutOverrides->begin(); it != tileLayoutOverrides->end(); ++it)
            map.insert(it.key(), it.value());
        object.insert(QStringLiteral("tile_layout_overrides"), map);
    }
    return object;
}

DashboardTileLayout DashboardManifest::effectiveLayout(const DashboardManifestTile& tile) const
{
    if (tileLayoutOverrides && tileLayoutOverrides->contains(tile.slug))
        return dashboardTileLayoutFromManifestValue(tileLayoutOverrides->value(tile.slug));
    return dashboardTileLayoutFromManifestValue(tile.layout);
}

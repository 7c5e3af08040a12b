#include "settings/PluginDetailInfo.h"

#include "app/PluginInfo.h"
#include "platform/JsonMembers.h"

#include <QJsonValue>
#include <QLocale>

#include <cmath>

namespace {

// A non-empty string as it is, a number as its decimal text; anything else is absent.
std::optional<QString> pluginDetailLooseString(const QJsonValue& value)
{
    if (value.isString()) {
        if (value.toString().isEmpty())
            return std::nullopt;
        return value.toString();
    }
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (std::isfinite(number) && number == std::trunc(number) && std::abs(number) < 9.2e18)
            return QString::number(qint64(number));
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    return std::nullopt;
}

QStringList pluginDetailStringList(const QJsonObject& object, const QString& key)
{
    std::optional<QStringList> list;
    if (readOptionalStringListMember(object, key, list) && list)
        return *list;
    return {};
}

} // namespace

std::optional<PluginDetailInfo> PluginDetailInfo::parse(const QJsonObject& object)
{
    const std::optional<QString> slug = optionalStringMember(object, QStringLiteral("slug"));
    const std::optional<QString> name = optionalStringMember(object, QStringLiteral("name"));
    if (!slug || !name)
        return std::nullopt;
    PluginDetailInfo detail;
    detail.slug = *slug;
    detail.name = *name;
    detail.version = stringMember(object, QStringLiteral("version"), QStringLiteral("?"));
    detail.author = stringMember(object, QStringLiteral("author"), QStringLiteral("Unknown"));
    detail.description = stringMember(object, QStringLiteral("description"));
    detail.kind = stringMember(object, QStringLiteral("kind"), QStringLiteral("general"));
    detail.apiVersion = pluginDetailLooseString(object.value(QStringLiteral("api_version")));
    detail.enabled = pluginJsonFlag(object.value(QStringLiteral("enabled"))).value_or(false);
    detail.loaded = pluginJsonFlag(object.value(QStringLiteral("loaded"))).value_or(false);
    detail.status = stringMember(object, QStringLiteral("status"));
    detail.statusReason = stringMember(object, QStringLiteral("status_reason"));
    detail.loadError = stringMember(object, QStringLiteral("load_error"));
    detail.loadWarnings = pluginDetailStringList(object, QStringLiteral("load_warnings"));
    detail.mountError = stringMember(object, QStringLiteral("mount_error"));
    detail.tier0 = pluginJsonFlag(object.value(QStringLiteral("tier0"))).value_or(false);
    detail.tier0Override = pluginJsonFlag(object.value(QStringLiteral("tier0_override")));
    detail.approvedHash = optionalStringMember(object, QStringLiteral("approved_hash"));
    detail.currentHash = optionalStringMember(object, QStringLiteral("current_hash"));
    detail.filesChanged = pluginJsonFlag(object.value(QStringLiteral("files_changed"))).value_or(false);
    detail.needsReview = pluginJsonFlag(object.value(QStringLiteral("needs_review"))).value_or(false);
    detail.permissionsSummary = stringMember(object, QStringLiteral("permissions_summary"));
    detail.permissionChips = pluginDetailStringList(object, QStringLiteral("permission_chips"));
    const QJsonValue schema = object.value(QStringLiteral("settings_schema"));
    if (schema.isObject())
        detail.settingsSchema = schema.toObject();
    detail.settings = object.value(QStringLiteral("settings")).toObject();
    const QJsonValue tools = object.value(QStringLiteral("tool_count"));
    if (tools.isDouble() && std::isfinite(tools.toDouble()) && tools.toDouble() == std::trunc(tools.toDouble())
        && std::abs(tools.toDouble()) < 9.2e18)
        detail.toolCount = qint64(tools.toDouble());
    detail.runtime = object.value(QStringLiteral("runtime")).toObject();
    return detail;
}

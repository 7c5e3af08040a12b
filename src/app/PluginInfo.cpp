#include "app/PluginInfo.h"

#include "platform/JsonMembers.h"

#include <QJsonDocument>

#include <optional>

std::optional<bool> pluginJsonFlag(const QJsonValue& value)
{
    if (value.isBool())
        return value.toBool();
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (number == 0)
            return false;
        if (number == 1)
            return true;
    }
    return std::nullopt;
}

QString PluginInfo::deriveStatus(const QJsonObject& object)
{
    const QString sent = stringMember(object, QStringLiteral("status"));
    if (!sent.isEmpty())
        return sent;
    const bool enabled = pluginJsonFlag(object.value(QStringLiteral("enabled"))).value_or(false);
    if (!enabled)
        return QStringLiteral("disabled");
    if (object.contains(QStringLiteral("loaded"))
        && !pluginJsonFlag(object.value(QStringLiteral("loaded"))).value_or(false))
        return QStringLiteral("needs_review");
    return QStringLiteral("enabled");
}

std::optional<PluginInfo> PluginInfo::parse(const QJsonObject& object)
{
    const std::optional<QString> slug = optionalStringMember(object, QStringLiteral("slug"));
    const std::optional<QString> name = optionalStringMember(object, QStringLiteral("name"));
    if (!slug || !name)
        return std::nullopt;
    PluginInfo info;
    info.slug = *slug;
    info.name = *name;
    info.version = stringMember(object, QStringLiteral("version"), QStringLiteral("?"));
    info.author = stringMember(object, QStringLiteral("author"), QStringLiteral("Unknown"));
    info.enabled = pluginJsonFlag(object.value(QStringLiteral("enabled"))).value_or(false);
    info.loaded = pluginJsonFlag(object.value(QStringLiteral("loaded"))).value_or(false);
    info.loadedSpecified = object.contains(QStringLiteral("loaded"));
    info.status = deriveStatus(object);
    info.statusReason = stringMember(object, QStringLiteral("status_reason"));
    info.loadError = stringMember(object, QStringLiteral("load_error"));
    std::optional<QStringList> warnings;
    if (readOptionalStringListMember(object, QStringLiteral("load_warnings"), warnings) && warnings)
        info.loadWarnings = *warnings;
    info.mountError = stringMember(object, QStringLiteral("mount_error"));
    info.tier0 = pluginJsonFlag(object.value(QStringLiteral("tier0"))).value_or(false);
    info.tier0Override = pluginJsonFlag(object.value(QStringLiteral("tier0_override")));
    const QJsonValue schema = object.value(QStringLiteral("settings_schema"));
    if (schema.isObject())
        info.settingsSchema = schema.toObject();
    info.settingsValues = object.value(QStringLiteral("settings")).toObject();
    return info;
}

QString PluginInfo::effectiveStatus() const
{
    if (loadedSpecified) {
        if (!enabled)
            return QStringLiteral("disabled");
        return loaded ? QStringLiteral("enabled") : QStringLiteral("needs_review");
    }
    if (status == QLatin1String("enabled") || status == QLatin1String("disabled")
        || status == QLatin1String("needs_review"))
        return status;
    return enabled ? QStringLiteral("enabled") : QStringLiteral("disabled");
}

QString PluginInfo::reviewMessage() const
{
    if (effectiveStatus() != QLatin1String("needs_review"))
        return QString();
    if (!statusReason.isEmpty())
        return statusReason;
    if (!loadError.isEmpty())
        return loadError;
    return QStringLiteral("Plugin files changed or approval is pending. Tools are not loaded until you review.");
}

QList<PluginInfo> decodePluginInfos(const QJsonArray& array)
{
    QList<PluginInfo> plugins;
    for (const QJsonValue& element : array) {
        if (std::optional<PluginInfo> info = PluginInfo::parse(element.toObject()))
            plugins.append(*info);
    }
    return plugins;
}

std::optional<QString> errorMessageFromResponse(const std::optional<QByteArray>& body)
{
    if (!body)
        return std::nullopt;
    const std::optional<QJsonObject> object = jsonObjectOf(*body);
    if (!object)
        return std::nullopt;
    const QString error = stringMember(*object, QStringLiteral("error"));
    if (error.isEmpty())
        return std::nullopt;
    return error;
}

std::optional<bool> enabledFromToggleReply(const std::optional<QByteArray>& body)
{
    if (!body)
        return std::nullopt;
    const std::optional<QJsonObject> object = jsonObjectOf(*body);
    if (!object)
        return std::nullopt;
    return pluginJsonFlag(object->value(QStringLiteral("enabled")));
}

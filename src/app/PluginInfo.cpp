#include "app/PluginInfo.h"

#include "platform/JsonMembers.h"

#include <optional>

QString PluginInfo::effectiveStatus() const
{
    if (status == QLatin1String("needs_review") || status == QLatin1String("enabled") || status == QLatin1String("disabled"))
        return status;
    return enabled ? QStringLiteral("enabled") : QStringLiteral("disabled");
}

QString PluginInfo::reviewMessage() const
{
    if (effectiveStatus() != QLatin1String("needs_review"))
        return QString();
    if (!reviewText.isEmpty())
        return reviewText;
    return loadError;
}

QList<PluginInfo> decodePluginInfos(const QJsonArray& array)
{
    QList<PluginInfo> plugins;
    for (const QJsonValue& element : array) {
        const QJsonObject object = element.toObject();
        const QString slug = stringMember(object, QStringLiteral("slug"));
        if (slug.isEmpty())
            continue;
        PluginInfo info;
        info.slug = slug;
        info.name = stringMember(object, QStringLiteral("name"), slug);
        info.version = stringMember(object, QStringLiteral("version"));
        info.author = stringMember(object, QStringLiteral("author"));
        info.status = stringMember(object, QStringLiteral("status"));
        info.enabled = boolMember(object, QStringLiteral("enabled"));
        info.loadError = stringMember(object, QStringLiteral("load_error"));
        for (const QJsonValue& warning : object.value(QStringLiteral("load_warnings")).toArray()) {
            if (warning.isString())
                info.loadWarnings.append(warning.toString());
        }
        info.mountError = stringMember(object, QStringLiteral("mount_error"));
        info.reviewText = stringMember(object, QStringLiteral("review_message"));
        info.settingsSchema = object.value(QStringLiteral("settings_schema")).toArray();
        info.settingsValues = object.value(QStringLiteral("settings_values")).toObject();
        plugins.append(info);
    }
    return plugins;
}

QString errorMessageFromResponse(const QByteArray& body)
{
    const std::optional<QJsonObject> object = jsonObjectOf(body);
    return object ? stringMember(*object, QStringLiteral("error")).trimmed() : QString();
}

std::optional<bool> enabledFlagFromResponse(const QByteArray& body)
{
    const std::optional<QJsonObject> object = jsonObjectOf(body);
    if (!object || !object->value(QStringLiteral("enabled")).isBool())
        return std::nullopt;
    return object->value(QStringLiteral("enabled")).toBool();
}

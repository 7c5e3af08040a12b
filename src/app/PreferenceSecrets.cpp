#include "app/PreferenceSecrets.h"

#include <QJsonArray>
#include <QJsonValue>

namespace {

const QString kEveryListEntry = QStringLiteral("*");

QJsonValue withoutPreferenceSecret(const QJsonValue& value, const QStringList& holder, qsizetype depth,
                                   const QString& name)
{
    if (depth == holder.size()) {
        if (!value.isObject())
            return value;
        QJsonObject object = value.toObject();
        object.remove(name);
        object.remove(name + QStringLiteral("_clear"));
        return object;
    }
    const QString& step = holder.at(depth);
    if (step == kEveryListEntry) {
        if (!value.isArray())
            return value;
        QJsonArray entries = value.toArray();
        for (qsizetype i = 0; i < entries.size(); ++i)
            entries.replace(i, withoutPreferenceSecret(entries.at(i), holder, depth + 1, name));
        return entries;
    }
    if (!value.isObject())
        return value;
    QJsonObject object = value.toObject();
    const auto inner = object.constFind(step);
    if (inner == object.constEnd())
        return value;
    object.insert(step, withoutPreferenceSecret(inner.value(), holder, depth + 1, name));
    return object;
}

} // namespace

const QList<PreferenceSecrets::Location>& PreferenceSecrets::locations()
{
    static const QList<Location> list{
        {{}, QStringLiteral("backend_api_key")}, // the Models pane's external API
        {{QStringLiteral("_config_search")}, QStringLiteral("brave_api_key")},
        {{QStringLiteral("_config_search")}, QStringLiteral("tavily_api_key")},
        {{QStringLiteral("_config_knowledge")}, QStringLiteral("firecrawl_api_key")},
        {{QStringLiteral("_config_messaging"), QStringLiteral("discord")}, QStringLiteral("token")},
        {{QStringLiteral("_config_email"), QStringLiteral("accounts"), kEveryListEntry}, QStringLiteral("password")},
    };
    return list;
}

QJsonObject PreferenceSecrets::withoutSecrets(const QJsonObject& preferences)
{
    QJsonValue result(preferences);
    for (const Location& location : locations())
        result = withoutPreferenceSecret(result, location.holder, 0, location.name);
    return result.toObject();
}

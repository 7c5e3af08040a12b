#include "window/ShortModelName.h"

#include "app/LocalEngineAddress.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <optional>

QString shortModelName(const QString& modelPath)
{
    const QString trimmed = modelPath.trimmed();
    if (trimmed.isEmpty())
        return QString();
    QString withoutSlash = trimmed;
    while (withoutSlash.endsWith(QLatin1Char('/')))
        withoutSlash.chop(1);
    const QString last = withoutSlash.section(QLatin1Char('/'), -1);
    if (last.contains(QLatin1String("__")))
        return QString(last).replace(QLatin1String("__"), QLatin1String("/"));
    const qsizetype marker = trimmed.indexOf(QLatin1String("models--"));
    if (marker >= 0) {
        const QString after = trimmed.mid(marker + 8);
        const qsizetype slash = after.indexOf(QLatin1Char('/'));
        if (slash >= 0) {
            const QString folder = after.left(slash);
            const qsizetype split = folder.indexOf(QLatin1String("--"));
            QStringList pieces;
            if (split >= 0)
                pieces = {folder.left(split), folder.mid(split + 2)};
            else
                pieces = {folder};
            pieces.removeAll(QString());
            if (pieces.size() == 2)
                return pieces.at(0) + QLatin1Char('/') + pieces.at(1);
        }
    }
    return last.isEmpty() ? trimmed : last;
}

namespace {

// A string member, or nothing when missing or not a string.
std::optional<QString> toolbarStringMember(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

} // namespace

QString toolbarModelLabel(const QJsonObject& preferences)
{
    const QString engine = toolbarStringMember(preferences, "inference_engine").value_or(QString()).trimmed().toLower();
    const QJsonValue mlxValue = preferences.value(QStringLiteral("mlx_enabled"));
    const bool mlxEnabled = mlxValue.isBool() && mlxValue.toBool();
    const QString url = toolbarStringMember(preferences, "backend_base_url").value_or(QString()).toLower();
    // The local engine's port as the backend names it: another user's engine may have the usual one.
    const QString localPort = QLatin1Char(':') + QString::number(LocalEngineAddress::portOf(LocalEngineAddress::inUse(preferences)));
    const bool mlxPort = url.contains(localPort) || url.contains(QLatin1String(":8000"));
    const bool exoPort = url.contains(QLatin1String(":52415"));

    const bool mlxTaken = mlxEnabled && (mlxPort || engine == QLatin1String("mlx") || (engine.isEmpty() && !exoPort));
    if (mlxTaken) {
        const std::optional<QString> model = toolbarStringMember(preferences, "mlx_model");
        if (model && !model->isEmpty())
            return shortModelName(*model);
    }
    const QJsonValue externalValue = preferences.value(QStringLiteral("use_external_backend"));
    const bool externalOn = externalValue.isBool() && externalValue.toBool();
    if (!mlxTaken && engine != QLatin1String("exo") && (engine == QLatin1String("external") || externalOn)) {
        const std::optional<QString> model = toolbarStringMember(preferences, "external_model");
        return model ? shortModelName(*model) : QString();
    }
    const bool exoTaken = engine == QLatin1String("exo") || (!mlxTaken && exoPort);
    if (exoTaken) {
        for (const char* key : {"exo_model", "last_exo_model"}) {
            const std::optional<QString> model = toolbarStringMember(preferences, key);
            if (model && !model->isEmpty())
                return shortModelName(*model);
        }
        return QCoreApplication::translate("ContentView", "Exo",
                                           "Toolbar model label when Exo connected without model name");
    }
    return QString();
}

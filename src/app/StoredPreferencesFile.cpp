#include "app/StoredPreferencesFile.h"

#include <QChar>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QStringDecoder>

namespace StoredPreferencesFile {

namespace {

bool holdsDamage(const QString& text)
{
    return text.contains(QChar::ReplacementCharacter);
}

bool holdsDamage(const QJsonValue& value)
{
    if (value.isString())
        return holdsDamage(value.toString());
    if (value.isArray()) {
        const QJsonArray items = value.toArray();
        for (const QJsonValue& item : items)
            if (holdsDamage(item))
                return true;
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            if (holdsDamage(it.key()) || holdsDamage(it.value()))
                return true;
    }
    return false;
}

// As the backend reads a damaged file: a setting (a top-level key, or a key of a "_config_"
// section) whose name or value a bad byte fell in is left out, so it is back to its default.
QJsonObject withoutDamagedSettings(const QJsonObject& prefs)
{
    QJsonObject kept;
    for (auto it = prefs.begin(); it != prefs.end(); ++it) {
        if (holdsDamage(it.key()))
            continue;
        if (it.key().startsWith(QLatin1String("_config_")) && it.value().isObject()) {
            QJsonObject section;
            const QJsonObject inner = it.value().toObject();
            for (auto field = inner.begin(); field != inner.end(); ++field)
                if (!holdsDamage(field.key()) && !holdsDamage(field.value()))
                    section.insert(field.key(), field.value());
            kept.insert(it.key(), section);
        } else if (!holdsDamage(it.value())) {
            kept.insert(it.key(), it.value());
        }
    }
    return kept;
}

} // namespace

QString pathIn(const QString& kavoFolder)
{
    return kavoFolder + QStringLiteral("/app_prefs.json");
}

QJsonObject read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringDecoder decoder(QStringConverter::Utf8);
    const QString text = decoder(file.readAll());
    if (!decoder.hasError())
        return QJsonDocument::fromJson(text.toUtf8()).object();
    // A bad byte inside a text reads as a replacement mark; one between the JSON's own parts
    // reads only once it is left out.
    QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject())
        document = QJsonDocument::fromJson(QString(text).remove(QChar::ReplacementCharacter).toUtf8());
    return withoutDamagedSettings(document.object());
}

} // namespace StoredPreferencesFile

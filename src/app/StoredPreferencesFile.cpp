#include "app/StoredPreferencesFile.h"

#include <QChar>
#include <QFile>
#include <QJsonDocument>

namespace StoredPreferencesFile {

QString pathIn(const QString& kavoFolder)
{
    return kavoFolder + QStringLiteral("/app_prefs.json");
}

QJsonObject read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A bad byte inside a text reads as a replacement mark; one between the JSON's own parts
    // reads only once it is left out.
    const QString text = QString::fromUtf8(file.readAll());
    QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject())
        document = QJsonDocument::fromJson(QString(text).remove(QChar::ReplacementCharacter).toUtf8());
    return document.object();
}

} // namespace StoredPreferencesFile

#pragma once

#include "design/ThemePackLoader.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>

// A built-in resource folder and a user pack folder on disk, and a loader reading both.
struct ThemePackFixture
{
    QTemporaryDir dir;

    QString builtInRoot() const { return dir.filePath(QStringLiteral("builtin")); }
    QString userRoot() const { return dir.filePath(QStringLiteral("user")); }

    ThemePackFixture()
    {
        QDir().mkpath(builtInRoot() + QStringLiteral("/ThemePacks"));
        QDir().mkpath(userRoot());
    }

    std::unique_ptr<ThemePackLoader> makeLoader() const
    {
        return std::make_unique<ThemePackLoader>(builtInRoot(), userRoot());
    }

    static bool writeFile(const QString& path, const QByteArray& data)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
    }

    bool writeUserPack(const QString& id, const QByteArray& json) const
    {
        return writeFile(userRoot() + QLatin1Char('/') + id + QStringLiteral("/kavo-theme.json"), json);
    }
    bool writeUserPack(const QString& id, const QJsonObject& json) const
    {
        return writeUserPack(id, QJsonDocument(json).toJson());
    }
    bool writeBuiltInPack(const QString& id, const QJsonObject& json) const
    {
        return writeFile(builtInRoot() + QStringLiteral("/ThemePacks/") + id + QStringLiteral("/kavo-theme.json"),
                         QJsonDocument(json).toJson());
    }
    bool writeManifest(const QByteArray& json) const
    {
        return writeFile(builtInRoot() + QStringLiteral("/theme-manifest.json"), json);
    }

    // A pack of format version 2 with the given halves (absent when empty).
    static QJsonObject pack(const QJsonObject& light, const QJsonObject& dark = {}, const QString& name = {})
    {
        QJsonObject object{{QStringLiteral("version"), 2}};
        if (!light.isEmpty())
            object.insert(QStringLiteral("light"), light);
        if (!dark.isEmpty())
            object.insert(QStringLiteral("dark"), dark);
        if (!name.isEmpty())
            object.insert(QStringLiteral("name"), name);
        return object;
    }
};

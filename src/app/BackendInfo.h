#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// The backend's self-description, from its "KAVO_BACKEND_INFO:" line.
struct BackendInfo
{
    QString path;
    bool bundled = false;
    QString mtime;
    QString git_sha;
    QString py_version;
    QString py_executable;

    static std::optional<BackendInfo> fromJson(const QJsonObject& object);
    QJsonObject toJson() const;
    bool operator==(const BackendInfo&) const = default;
};

#include "app/BackendInfo.h"

std::optional<BackendInfo> BackendInfo::fromJson(const QJsonObject& object)
{
    const auto path = object.value("path");
    const auto bundled = object.value("bundled");
    const auto mtime = object.value("mtime");
    const auto gitSha = object.value("git_sha");
    const auto pyVersion = object.value("py_version");
    const auto pyExecutable = object.value("py_executable");
    if (!path.isString() || !bundled.isBool() || !mtime.isString() || !gitSha.isString() || !pyVersion.isString()
        || !pyExecutable.isString())
        return std::nullopt;
    return BackendInfo{path.toString(), bundled.toBool(), mtime.toString(), gitSha.toString(), pyVersion.toString(),
                       pyExecutable.toString()};
}

QJsonObject BackendInfo::toJson() const
{
    return QJsonObject{
        {QStringLiteral("path"), path},
        {QStringLiteral("bundled"), bundled},
        {QStringLiteral("mtime"), mtime},
        {QStringLiteral("git_sha"), git_sha},
        {QStringLiteral("py_version"), py_version},
        {QStringLiteral("py_executable"), py_executable},
    };
}

#pragma once

#include "settings/PluginDetailInfo.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One tool the plug-in declares.
struct PluginApprovalTool
{
    QString name;
    QJsonObject permissions;
    bool realtime = false;
    std::optional<double> timeoutS;
    QString detailDescription;
    std::optional<QJsonObject> argsSchema;

    static std::optional<PluginApprovalTool> parse(const QJsonObject& object);
    bool operator==(const PluginApprovalTool&) const = default;
};

// One hashed source file.
struct PluginSourceFile
{
    QString path;
    qint64 size = 0;
    QString content;
    bool truncated = false;

    static std::optional<PluginSourceFile> parse(const QJsonObject& object);
    bool operator==(const PluginSourceFile&) const = default;
};

// What changed in one file since the last approval.
struct PluginDiffEntry
{
    QString file;
    QString diff;

    static std::optional<PluginDiffEntry> parse(const QJsonObject& object);
    bool operator==(const PluginDiffEntry&) const = default;
};

// The review of one plug-in: identity, hashes, changes, files, tools and permissions.
struct PluginApprovalDetail : PluginRecordBasics
{
    std::optional<qint64> apiVersion;
    QList<PluginDiffEntry> diff;
    QList<PluginSourceFile> sourceFiles;
    QList<PluginApprovalTool> tools;
    QJsonObject manifestPermissions;
    QJsonObject permissionOverrides;
    QJsonObject effectivePermissions;

    static std::optional<PluginApprovalDetail> parse(const QJsonObject& object);
    bool operator==(const PluginApprovalDetail&) const = default;
};

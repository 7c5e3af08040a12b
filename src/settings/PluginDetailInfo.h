#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What a plug-in's detail and its review both say of it: who it is, its approval hashes, its
// permissions' summary and its always-visible switch. Members of the wrong JSON type take their
// defaults.
struct PluginRecordBasics
{
    QString slug;
    QString name;
    QString version = QStringLiteral("?");
    QString author = QStringLiteral("Unknown");
    QString description;
    QString kind = QStringLiteral("general");
    bool tier0 = false;
    std::optional<bool> tier0Override;
    std::optional<QString> approvedHash;
    std::optional<QString> currentHash;
    bool filesChanged = false;
    bool needsReview = false;
    QString permissionsSummary;
    QStringList permissionChips;

    // Reads the members from `object`; false (and nothing read) without a string slug and name.
    bool readBasics(const QJsonObject& object);

    bool operator==(const PluginRecordBasics&) const = default;
};

// The full record of one installed plug-in (GET "preferences/plugins/<slug>/detail"). Members of
// the wrong JSON type take their defaults; only a string slug and name make a record.
struct PluginDetailInfo : PluginRecordBasics
{
    std::optional<QString> apiVersion;
    bool enabled = false;
    bool loaded = false;
    QString status;
    QString statusReason;
    QString loadError;
    QStringList loadWarnings;
    QString mountError;
    std::optional<QJsonObject> settingsSchema;
    QJsonObject settings;
    qint64 toolCount = 0;
    QJsonObject runtime;

    static std::optional<PluginDetailInfo> parse(const QJsonObject& object);

    bool operator==(const PluginDetailInfo&) const = default;
};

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

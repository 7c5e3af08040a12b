#pragma once

#include <QJsonObject>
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

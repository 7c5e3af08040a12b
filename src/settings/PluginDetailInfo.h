#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// The full record of one installed plug-in (GET "preferences/plugins/<slug>/detail"). Members of
// the wrong JSON type take their defaults; only a string slug and name make a record.
struct PluginDetailInfo
{
    QString slug;
    QString name;
    QString version = QStringLiteral("?");
    QString author = QStringLiteral("Unknown");
    QString description;
    QString kind = QStringLiteral("general");
    std::optional<QString> apiVersion;
    bool enabled = false;
    bool loaded = false;
    QString status;
    QString statusReason;
    QString loadError;
    QStringList loadWarnings;
    QString mountError;
    bool tier0 = false;
    std::optional<bool> tier0Override;
    std::optional<QString> approvedHash;
    std::optional<QString> currentHash;
    bool filesChanged = false;
    bool needsReview = false;
    QString permissionsSummary;
    QStringList permissionChips;
    std::optional<QJsonObject> settingsSchema;
    QJsonObject settings;
    qint64 toolCount = 0;
    QJsonObject runtime;

    static std::optional<PluginDetailInfo> parse(const QJsonObject& object);

    bool operator==(const PluginDetailInfo&) const = default;
};

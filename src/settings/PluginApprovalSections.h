#pragma once

#include "settings/PluginDetailInfo.h"

#include <QJsonValue>
#include <QSet>
#include <QStringList>
#include <QWidget>

// The file-access level the manifest asks for, and the one in force ("none" when missing or
// not text).
QString pluginManifestFilesystemLevel(const PluginApprovalDetail& detail);
QString pluginEffectiveFilesystemLevel(const PluginApprovalDetail& detail);
// A file-access level as JSON gave it: missing is "none", a non-string is an unknown level.
QString pluginFilesystemLevel(const QJsonValue& level);
// The requested level and every stricter one; an unknown level before all known ones.
QStringList pluginAllowedFilesystemLevels(const QString& requestedLevel);
// "Read/write", "Read only", "None"; an unknown level shows as it was requested.
QString filesystemLevelLabel(const QString& level);
// The chip labels of one tool's permissions, in their fixed order.
QStringList pluginToolPermissionLabels(const PluginApprovalTool& tool);
// Pretty-printed JSON with sorted keys; "{}" when it cannot be written.
QString pluginArgumentSchemaText(const QJsonObject& schema);
// "512 B", "1.5 KB", "1.0 MB".
QString formattedPluginFileSize(qint64 bytes);

// The permissions the manifest asks for, with switches and a level menu that only tighten.
class PluginPermissionsSection : public QWidget
{
    Q_OBJECT
public:
    PluginPermissionsSection(const PluginApprovalDetail& detail, const QSet<QString>& savingKeys, QWidget* parent);

signals:
    void flagChanged(const QString& key, bool on);
    void filesystemLevelChosen(const QString& level);
};

// What changed since the last approval (shown only when files changed).
QWidget* pluginChangesSection(const PluginApprovalDetail& detail, QWidget* parent);
// One card per declared tool.
QWidget* pluginToolsSection(const PluginApprovalDetail& detail, QWidget* parent);
// One collapsed row per hashed file; a file's text is laid out only when its row opens.
QWidget* pluginSourceFilesSection(const PluginApprovalDetail& detail, QWidget* parent);

#pragma once

#include "platform/OwnedTask.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <optional>
#include <variant>

class BackendEndpoint;

// A refused or failed settings save: the sentence shown next to the save button.
struct PluginSettingsHTTPError
{
    QString message;
};

// An accepted save: the settings stored, and what the backend asks the user to know about it
// (a damaged file it kept aside, say), empty when nothing.
struct PluginSettingsSaved
{
    QJsonObject settings;
    QString warning;
};

using PluginSettingsSaveResult = std::variant<PluginSettingsSaved, PluginSettingsHTTPError>;

// What a 200 reply reports: an object with "ok" true and a "settings" object, and its "warning" text.
std::optional<PluginSettingsSaved> parseSettingsSaveReply(const QByteArray& body);

// PUT {"settings": values} to `path` (relative to the backend's base URL, read now: no waiting)
// with a 15 s time-out. Success gives the settings the backend stored and its "warning".
QCoro::Task<PluginSettingsSaveResult> savePluginSettings(CancelToken token, QString path, QJsonObject values,
                                                          BackendEndpoint* backend);

#pragma once

#include "platform/OwnedTask.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <variant>

class BackendEndpoint;

// A refused or failed settings save: the sentence shown next to the save button.
struct PluginSettingsHTTPError
{
    QString message;
};

using PluginSettingsSaveResult = std::variant<QJsonObject, PluginSettingsHTTPError>;

// The settings a 200 reply reports as stored: an object with "ok" true and a "settings" object.
std::optional<QJsonObject> parseSettingsSaveReply(const QByteArray& body);

// PUT {"settings": values} to `path` (relative to the backend's base URL, read now: no waiting)
// with a 15 s time-out. Success gives the settings the backend stored.
QCoro::Task<PluginSettingsSaveResult> savePluginSettings(CancelToken token, QString path, QJsonObject values,
                                                          BackendEndpoint* backend);

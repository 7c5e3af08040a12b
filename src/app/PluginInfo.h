#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One plug-in as the backend lists it (general and dashboard plug-ins alike). Members of the
// wrong JSON type read as missing; only a string slug and name make a row.
struct PluginInfo
{
    QString slug;
    QString name;
    QString version = QStringLiteral("?");
    QString author = QStringLiteral("Unknown");
    bool enabled = false;
    bool loaded = false;
    // Whether the row had a "loaded" member at all (whatever its value).
    bool loadedSpecified = false;
    QString status;
    QString statusReason;
    QString loadError;
    QStringList loadWarnings;
    QString mountError;
    bool tier0 = false;
    std::optional<bool> tier0Override;
    std::optional<QJsonObject> settingsSchema;
    QJsonObject settingsValues;

    static std::optional<PluginInfo> parse(const QJsonObject& object);
    // The backend's "status" when it sent one, else worked out from "enabled" and "loaded".
    static QString deriveStatus(const QJsonObject& object);

    // "enabled", "needs_review" or "disabled": what the user sees.
    QString effectiveStatus() const;
    // Why the plug-in waits for review; empty unless it does.
    QString reviewMessage() const;

    bool operator==(const PluginInfo&) const = default;
};

// A boolean as plug-in JSON carries it: true/false, or a number equal to 0 or 1.
std::optional<bool> pluginJsonFlag(const QJsonValue& value);

// The rows of a plug-in list reply, in order; elements that make no row are left out.
QList<PluginInfo> decodePluginInfos(const QJsonArray& array);
// The non-empty "error" string of a JSON object body, when it has one.
std::optional<QString> errorMessageFromResponse(const std::optional<QByteArray>& body);
// The boolean "enabled" of an enable/disable reply, when it has one.
std::optional<bool> enabledFromToggleReply(const std::optional<QByteArray>& body);

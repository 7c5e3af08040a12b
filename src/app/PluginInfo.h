#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One plug-in as the backend lists it (general and dashboard plug-ins alike).
struct PluginInfo
{
    QString slug;
    QString name;
    QString version;
    QString author;
    QString status;
    bool enabled = false;
    QString loadError;
    QStringList loadWarnings;
    QString mountError;
    QString reviewText;
    QJsonArray settingsSchema;
    QJsonObject settingsValues;

    // "enabled", "needs_review" or "disabled".
    QString effectiveStatus() const;
    // Why the plug-in waits for review; empty unless it does.
    QString reviewMessage() const;

    bool operator==(const PluginInfo&) const = default;
};

// The rows of a plug-in list reply; elements that cannot be read (no slug) are skipped.
QList<PluginInfo> decodePluginInfos(const QJsonArray& array);
// The "error" text of a refusal, when it has one.
QString errorMessageFromResponse(const QByteArray& body);
// The reply's boolean "enabled", when it has one.
std::optional<bool> enabledFlagFromResponse(const QByteArray& body);

#pragma once

#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// An in-chat offer to switch a capability preference on, carried in a tool's result between
// "<<<kavo_capability_enable>>>" and "<<<end>>>".
struct CapabilityEnableOffer
{
    QString pref;
    QStringList also;
    QString title;
    QString body;

    bool operator==(const CapabilityEnableOffer&) const = default;

    static const QString& startMarker();

    // The preference keys the offers turn on.
    static QString shellExecuteKey() { return QStringLiteral("allow_shell_execute"); }
    static QString appAutomationKey() { return QStringLiteral("allow_app_automation"); }
    static QString webActScriptsKey() { return QStringLiteral("allow_web_act_scripts"); }

    static const QSet<QString>& allowedPrefKeys();
    static const QSet<QString>& authRequiredPrefKeys();
    static const QSet<QString>& availabilityKeys();
    static const QSet<QString>& appAutomationToolNames();
    static const QSet<QString>& webActToolNames();
    static const QSet<QString>& transcriptionToolNames();
    static const QSet<QString>& cliToolNames();

    // The first capability block of the text, decoded and checked.
    static std::optional<CapabilityEnableOffer> parse(const QString& text);
    // The text without its first capability block.
    static QString stripMarker(const QString& text);
    // The preference behind a tool name or an availability key.
    static std::optional<QString> capabilityPrefKey(const std::optional<QString>& name);
    // Whether a tool bubble shows a capability card.
    static bool isOfferMessage(const std::optional<QString>& toolName, const QString& text);
    // Whether a capability notice without a matching block still shows the settings card.
    static bool needsFallbackCard(const std::optional<QString>& toolName, const QString& text);
    // A block that matches the capability of the bubble's tool, if the text holds one.
    static std::optional<CapabilityEnableOffer> matchingOffer(const std::optional<QString>& toolName, const QString& text);

    // The offer's keys that may be switched on: `pref`, then `also`, each once.
    static QStringList keysToEnable(const CapabilityEnableOffer& offer);
    // The main key is on and every off key is one of the companions.
    static bool onlyCompanionsOff(const CapabilityEnableOffer& offer, const QJsonObject& prefs);
};

// Whether a capability notice says the capability is off by configuration, not by a preference.
bool capabilityDisabledByConfiguration(const QString& text);

#include "chat/approvals/CapabilityEnableOffer.h"

#include "chat/approvals/CapabilityPreferenceSwitching.h"
#include "chat/engine/OfferBlockText.h"
#include "chat/engine/ToolCatalogue.h"

#include <QJsonArray>

namespace {

const QString kCliTools = QStringLiteral("include_cli_tools");
const QString kTranscription = QStringLiteral("allow_local_transcription");

} // namespace

const QString& CapabilityEnableOffer::startMarker()
{
    static const QString marker = QStringLiteral("<<<kavo_capability_enable>>>");
    return marker;
}

const QSet<QString>& CapabilityEnableOffer::allowedPrefKeys()
{
    static const QSet<QString> keys{kCliTools, shellExecuteKey(), appAutomationKey(), webActScriptsKey(), kTranscription};
    return keys;
}

const QSet<QString>& CapabilityEnableOffer::authRequiredPrefKeys()
{
    static const QSet<QString> keys{shellExecuteKey(), appAutomationKey()};
    return keys;
}

const QSet<QString>& CapabilityEnableOffer::availabilityKeys()
{
    return ToolCatalogue::names(ToolGroup::availability);
}

const QSet<QString>& CapabilityEnableOffer::appAutomationToolNames()
{
    return ToolCatalogue::names(ToolGroup::appAutomation);
}

const QSet<QString>& CapabilityEnableOffer::webActToolNames()
{
    return ToolCatalogue::names(ToolGroup::webAct);
}

const QSet<QString>& CapabilityEnableOffer::transcriptionToolNames()
{
    return ToolCatalogue::names(ToolGroup::transcription);
}

const QSet<QString>& CapabilityEnableOffer::cliToolNames()
{
    return ToolCatalogue::names(ToolGroup::cliTools);
}

std::optional<CapabilityEnableOffer> CapabilityEnableOffer::parse(const QString& text)
{
    const std::optional<QJsonObject> object = OfferBlockText::firstBlockObject(text, startMarker());
    if (!object)
        return std::nullopt;
    const std::optional<QString> pref = OfferBlockText::stringMember(*object, QStringLiteral("pref"));
    if (!pref || !allowedPrefKeys().contains(*pref) || *pref == shellExecuteKey())
        return std::nullopt;

    CapabilityEnableOffer offer;
    offer.pref = *pref;
    if (*pref == kCliTools) {
        // Only the shell may ride along with the command-line tools.
        for (const QJsonValue& entry : object->value(QStringLiteral("also")).toArray()) {
            if (entry.isString() && entry.toString() == shellExecuteKey())
                offer.also << entry.toString();
        }
    }
    const std::optional<QString> title = OfferBlockText::stringMember(*object, QStringLiteral("title"));
    const QString trimmedTitle = title ? OfferBlockText::trimmed(*title) : QStringLiteral("Enable");
    const std::optional<QString> body = OfferBlockText::stringMember(*object, QStringLiteral("body"));
    if (trimmedTitle.isEmpty())
        return std::nullopt;
    offer.title = OfferBlockText::prefixCharacters(trimmedTitle, 80);
    offer.body = OfferBlockText::prefixCharacters(body ? OfferBlockText::trimmed(*body) : QString(), 400);
    return offer;
}

QString CapabilityEnableOffer::stripMarker(const QString& text)
{
    return OfferBlockText::strippingFirstBlock(text, startMarker());
}

std::optional<QString> CapabilityEnableOffer::capabilityPrefKey(const std::optional<QString>& name)
{
    if (!name)
        return std::nullopt;
    const QString tool = OfferBlockText::trimmed(*name);
    if (tool.isEmpty())
        return std::nullopt;
    if (tool == QLatin1String("cli_tools_available"))
        return kCliTools;
    if (cliToolNames().contains(tool) && !appAutomationToolNames().contains(tool) && !webActToolNames().contains(tool)
        && !transcriptionToolNames().contains(tool))
        return kCliTools;
    if (tool == QLatin1String("mac_app_control_available") || appAutomationToolNames().contains(tool))
        return appAutomationKey();
    if (tool == QLatin1String("web_automation_available") || webActToolNames().contains(tool))
        return webActScriptsKey();
    if (tool == QLatin1String("local_transcription_available") || transcriptionToolNames().contains(tool))
        return kTranscription;
    return std::nullopt;
}

std::optional<CapabilityEnableOffer> CapabilityEnableOffer::matchingOffer(const std::optional<QString>& toolName,
                                                                          const QString& text)
{
    const std::optional<QString> key = capabilityPrefKey(toolName);
    if (!key)
        return std::nullopt;
    std::optional<CapabilityEnableOffer> offer = parse(text);
    if (!offer || offer->pref != *key)
        return std::nullopt;
    return offer;
}

bool CapabilityEnableOffer::isOfferMessage(const std::optional<QString>& toolName, const QString& text)
{
    if (!toolName)
        return false;
    if (matchingOffer(toolName, text))
        return true;
    return availabilityKeys().contains(OfferBlockText::trimmed(*toolName));
}

bool CapabilityEnableOffer::needsFallbackCard(const std::optional<QString>& toolName, const QString& text)
{
    if (!toolName || !availabilityKeys().contains(OfferBlockText::trimmed(*toolName)))
        return false;
    if (matchingOffer(toolName, text))
        return false;
    return !capabilityDisabledByConfiguration(text);
}

QStringList CapabilityEnableOffer::keysToEnable(const CapabilityEnableOffer& offer)
{
    QStringList keys;
    QStringList candidates{offer.pref};
    candidates += offer.also;
    for (const QString& key : candidates) {
        if (allowedPrefKeys().contains(key) && !keys.contains(key))
            keys << key;
    }
    return keys;
}

bool CapabilityEnableOffer::onlyCompanionsOff(const CapabilityEnableOffer& offer, const QJsonObject& prefs)
{
    if (!capabilityPrefIsOn(prefs.value(offer.pref)))
        return false;
    bool anyOff = false;
    for (const QString& key : keysToEnable(offer)) {
        if (capabilityPrefIsOn(prefs.value(key)))
            continue;
        anyOff = true;
        if (!offer.also.contains(key))
            return false;
    }
    return anyOff;
}

bool capabilityDisabledByConfiguration(const QString& text)
{
    const QString lower = text.toLower();
    static const QStringList phrases{QStringLiteral("[web_act].enabled"), QStringLiteral("disabled in this installation"),
                                     QStringLiteral("disabled in configuration"), QStringLiteral("failed to load"),
                                     QStringLiteral("not available right now")};
    for (const QString& phrase : phrases) {
        if (lower.contains(phrase))
            return true;
    }
    return false;
}

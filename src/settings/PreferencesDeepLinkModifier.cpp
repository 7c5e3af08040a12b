#include "settings/PreferencesDeepLinkModifier.h"

#include "app/KavoNotifications.h"
#include "platform/Notifications.h"
#include "settings/PreferencesView.h"

PreferencesDeepLinkModifier::PreferencesDeepLinkModifier(PreferencesView* view, QObject* parent)
    : QObject(parent), m_view(view)
{
    for (const QString& name : KavoNotification::settingsPaneNames()) {
        Notifications::addObserver(name, this, [this](const Notification& notification) {
            if (const auto pane = paneForNotification(notification.name))
                m_view->setSelectedPane(*pane);
        });
    }
}

std::optional<PreferencesPane> PreferencesDeepLinkModifier::paneForNotification(const QString& name)
{
    using namespace KavoNotification;
    if (name == openLLMSettings)
        return PreferencesPane::LLMs;
    if (name == openMCPSettings)
        return PreferencesPane::MCP;
    if (name == openSoftwareSettings)
        return PreferencesPane::Software;
    if (name == openDiagnosticsSettings)
        return PreferencesPane::Diagnostics;
    if (name == openHeartbeatsSettings)
        return PreferencesPane::Heartbeats;
    if (name == openAdvancedSettings)
        return PreferencesPane::Advanced;
    if (name == openAccessSettings)
        return PreferencesPane::Access;
    if (name == openAbilitiesSettings)
        return PreferencesPane::Abilities;
    if (name == openPluginsSettings)
        return PreferencesPane::Plugins;
    if (name == openAudioSettings)
        return PreferencesPane::Audio;
    return std::nullopt;
}

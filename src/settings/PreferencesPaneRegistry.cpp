#include "settings/PreferencesPaneRegistry.h"

#include "bridge/MessagingPrefsPane.h"
#include "design/MotionPrefsPane.h"
#include "kanban/KanbanPrefsPane.h"
#include "knowledge/KnowledgePrefsPane.h"
#include "mesh/MeshPrefsPane.h"
#include "settings/AbilitiesPrefsPane.h"
#include "settings/AccessPrefsPane.h"
#include "settings/AdvancedPrefsPane.h"
#include "settings/AudioPrefsPane.h"
#include "settings/DashboardPluginsPrefsPane.h"
#include "settings/GeneralPrefsPane.h"
#include "settings/HeartbeatsPrefsPane.h"
#include "settings/LLMsPrefsPane.h"
#include "settings/MCPPrefsPane.h"
#include "settings/NetworkPrefsPane.h"
#include "settings/PluginsPrefsPane.h"
#include "settings/ProfilePrefsPane.h"
#include "settings/SoftwarePrefsPane.h"
#include "settings/ThisMacPrefsPane.h"
#include "trust/DiagnosticsPrefsPane.h"
#include "trust/UserModelPrefsPane.h"

#include <QWidget>

namespace {

// Most panes take only the store and the environment.
template <class Pane>
QWidget* storePane(const PreferencesPaneContext& context)
{
    return new Pane(context.viewModel, context.environment);
}

QWidget* generalPane(const PreferencesPaneContext& context)
{
    return new GeneralPrefsPane(context.viewModel, context.quickPanelHotkeyManager, context.environment);
}

QWidget* advancedPane(const PreferencesPaneContext& context)
{
    return new AdvancedPrefsPane(context.viewModel, context.screenContextHotkeyManager, context.sidebarFilter,
                                 context.environment);
}

QWidget* dashboardPane(const PreferencesPaneContext& context)
{
    return new DashboardPluginsPrefsPane(context.viewModel, context.dashboardHotkeyManager, context.environment);
}

} // namespace

const QList<PreferencesPaneRegistration>& preferencesPaneRegistrations()
{
    using P = PreferencesPane;
    static const QList<PreferencesPaneRegistration> registrations = {
        {P::Profile, storePane<ProfilePrefsPane>},
        {P::You, storePane<UserModelPrefsPane>},
        {P::General, generalPane},
        {P::LLMs, storePane<LLMsPrefsPane>},
        {P::Network, storePane<NetworkPrefsPane>},
        {P::Advanced, advancedPane},
        {P::ThisMac, storePane<ThisMacPrefsPane>},
        {P::Audio, storePane<AudioPrefsPane>},
        {P::Software, storePane<SoftwarePrefsPane>},
        {P::Messaging, storePane<MessagingPrefsPane>},
        {P::Heartbeats, storePane<HeartbeatsPrefsPane>},
        {P::Plugins, storePane<PluginsPrefsPane>},
        {P::Dashboard, dashboardPane},
        {P::Access, storePane<AccessPrefsPane>},
        {P::Mesh, storePane<MeshPrefsPane>},
        {P::Kanban, storePane<KanbanPrefsPane>},
        {P::Motion, storePane<MotionPrefsPane>},
        {P::MCP, storePane<MCPPrefsPane>},
        {P::Knowledge, storePane<KnowledgePrefsPane>},
        {P::Abilities, storePane<AbilitiesPrefsPane>},
        {P::Diagnostics, storePane<DiagnosticsPrefsPane>},
    };
    return registrations;
}

QWidget* buildPreferencesPane(PreferencesPane pane, const PreferencesPaneContext& context)
{
    for (const PreferencesPaneRegistration& registration : preferencesPaneRegistrations())
        if (registration.pane == pane)
            return registration.build(context);
    return new QWidget; // a pane without a registration shows nothing
}

#include "window/HotkeyPanelActions.h"

#include "app/AppCommands.h"
#include "app/AppState.h"
#include "dashboard/DashboardPanelController.h"
#include "platform/HotkeyManager.h"
#include "quickpanel/CompactPanelController.h"
#include "window/ScreenContextCapture.h"

QPointer<AppState> hotkeyTargetAppState;
QPointer<CompactPanelController> hotkeyTargetQuickPanel;
QPointer<DashboardPanelController> hotkeyTargetDashboardPanel;

namespace {

void runDefaultHotkeyAction(HotkeyProfile profile)
{
    switch (profile) {
    case HotkeyProfile::quickPanel:
        if (hotkeyTargetAppState && hotkeyTargetAppState->commands()->onOpenQuickPanel)
            hotkeyTargetAppState->commands()->onOpenQuickPanel();
        else if (hotkeyTargetQuickPanel)
            hotkeyTargetQuickPanel->toggle();
        return;
    case HotkeyProfile::dashboard:
        if (hotkeyTargetAppState && hotkeyTargetAppState->hasPendingShellConfirmation())
            return;
        if (hotkeyTargetAppState && hotkeyTargetAppState->commands()->onToggleDashboard)
            hotkeyTargetAppState->commands()->onToggleDashboard();
        else if (hotkeyTargetDashboardPanel)
            hotkeyTargetDashboardPanel->toggle();
        return;
    case HotkeyProfile::screenContext:
        startScreenContextCapture();
        return;
    }
}

} // namespace

void installHotkeyPanelActions()
{
    HotkeyManager::setDefaultActions(&runDefaultHotkeyAction);
}

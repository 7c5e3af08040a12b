#pragma once

#include <QPointer>

class AppState;
class CompactPanelController;
class DashboardPanelController;

// Process-wide targets of the default hot-key actions, set by the main window's hand-over.
extern QPointer<AppState> hotkeyTargetAppState;
extern QPointer<CompactPanelController> hotkeyTargetQuickPanel;
extern QPointer<DashboardPanelController> hotkeyTargetDashboardPanel;

// Makes every hot-key manager's default trigger open the quick panel, toggle the dashboard or
// capture the screen context through the targets above.
void installHotkeyPanelActions();

#pragma once

#include "app/PreferencesEnvironment.h"

#include <QWidget>

class HotkeyManager;
class PreferencesViewModel;

// Settings pane of the "dashboard" entry.
class DashboardPluginsPrefsPane : public QWidget
{
    Q_OBJECT
public:
    DashboardPluginsPrefsPane(PreferencesViewModel* viewModel, HotkeyManager* dashboardHotkeyManager,
        const PreferencesEnvironment& environment, QWidget* parent = nullptr);

    HotkeyManager* dashboardHotkeyManager() const { return m_dashboardHotkeyManager; }

private:
    PreferencesViewModel* m_viewModel;
    HotkeyManager* m_dashboardHotkeyManager;
    PreferencesEnvironment m_environment;
};

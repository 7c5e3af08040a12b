#pragma once

#include "app/PreferencesEnvironment.h"
#include "settings/PluginsPrefsPane.h"

#include <QString>

class DeclaredPreferences;
class HotkeyManager;
class HotkeyPreferenceRecorder;
class PreferencesViewModel;
class QLabel;
class QWidget;

// The "Dashboard" settings pane: the global shortcut that summons the floating dashboard, above
// the dashboard plug-ins under ~/.kavo/dashboard_plugins in the plug-ins pane's rows (reload,
// enable or disable, show the folder, remove, settings). "Review & Enable" asks the backend to
// enable the plug-in at once; the backend decides whether it still needs review.
class DashboardPluginsPrefsPane : public PluginsPrefsPane
{
    Q_OBJECT
public:
    DashboardPluginsPrefsPane(PreferencesViewModel* viewModel, HotkeyManager* dashboardHotkeyManager,
        const PreferencesEnvironment& environment, QWidget* parent = nullptr);

    HotkeyManager* dashboardHotkeyManager() const { return m_dashboardHotkeyManager; }
    QString hotkeyNoteText() const;
    void retryHotkeyRegistration();

    // ~/.kavo/dashboard_plugins.
    static QString dashboardPluginsPath();

private:
    QWidget* makeShortcutSection();
    void updateHotkeyNote();

    HotkeyManager* m_dashboardHotkeyManager;
    DeclaredPreferences* m_preferences = nullptr;
    // The stored global shortcut.
    QString m_shortcut;
    HotkeyPreferenceRecorder* m_recorder = nullptr;
    QLabel* m_hotkeyNote = nullptr;
    QWidget* m_hotkeyWarning = nullptr;
};

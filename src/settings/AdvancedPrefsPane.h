#pragma once

#include "app/PreferencesEnvironment.h"

#include <QWidget>

class HotkeyManager;
class PreferencesViewModel;

// Settings pane of the "advanced" entry.
class AdvancedPrefsPane : public QWidget
{
    Q_OBJECT
public:
    AdvancedPrefsPane(PreferencesViewModel* viewModel, HotkeyManager* screenContextHotkeyManager,
        const QString& sidebarSearchQuery, const PreferencesEnvironment& environment,
        QWidget* parent = nullptr);

    HotkeyManager* screenContextHotkeyManager() const { return m_screenContextHotkeyManager; }
    // The settings window's search text as typed, handed over on each change.
    QString sidebarSearchQuery() const { return m_sidebarSearchQuery; }
    void setSidebarSearchQuery(const QString& query) { m_sidebarSearchQuery = query; }

private:
    PreferencesViewModel* m_viewModel;
    HotkeyManager* m_screenContextHotkeyManager;
    QString m_sidebarSearchQuery;
    PreferencesEnvironment m_environment;
};

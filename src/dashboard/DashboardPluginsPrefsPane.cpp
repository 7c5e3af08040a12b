#include "dashboard/DashboardPluginsPrefsPane.h"

#include "app/PreferencesPane.h"
#include "app/PrefsPaneHeader.h"

#include <QVBoxLayout>

DashboardPluginsPrefsPane::DashboardPluginsPrefsPane(PreferencesViewModel* viewModel,
    HotkeyManager* dashboardHotkeyManager, const PreferencesEnvironment& environment, QWidget* parent)
    : QWidget(parent), m_viewModel(viewModel), m_dashboardHotkeyManager(dashboardHotkeyManager),
      m_environment(environment)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new PrefsPaneHeader(PreferencesPane(PreferencesPane::Dashboard).title(), this));
    layout->addStretch(1);
}

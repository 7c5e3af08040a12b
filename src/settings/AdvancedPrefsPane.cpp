#include "settings/AdvancedPrefsPane.h"

#include "app/PreferencesPane.h"
#include "app/PrefsPaneHeader.h"

#include <QVBoxLayout>

AdvancedPrefsPane::AdvancedPrefsPane(PreferencesViewModel* viewModel,
    HotkeyManager* screenContextHotkeyManager, const QString& sidebarSearchQuery,
    const PreferencesEnvironment& environment, QWidget* parent)
    : QWidget(parent), m_viewModel(viewModel), m_screenContextHotkeyManager(screenContextHotkeyManager),
      m_sidebarSearchQuery(sidebarSearchQuery), m_environment(environment)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new PrefsPaneHeader(PreferencesPane(PreferencesPane::Advanced).title(), this));
    layout->addStretch(1);
}

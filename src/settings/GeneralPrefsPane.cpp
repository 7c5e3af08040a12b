#include "settings/GeneralPrefsPane.h"

#include "app/PreferencesPane.h"
#include "app/PrefsPaneHeader.h"

#include <QVBoxLayout>

GeneralPrefsPane::GeneralPrefsPane(PreferencesViewModel* viewModel, HotkeyManager* hotkeyManager,
    const PreferencesEnvironment& environment, QWidget* parent)
    : QWidget(parent), m_viewModel(viewModel), m_hotkeyManager(hotkeyManager), m_environment(environment)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new PrefsPaneHeader(PreferencesPane(PreferencesPane::General).title(), this));
    layout->addStretch(1);
}

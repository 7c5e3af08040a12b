#include "settings/AbilitiesPrefsPane.h"

#include "app/PreferencesPane.h"
#include "app/PrefsPaneHeader.h"

#include <QVBoxLayout>

AbilitiesPrefsPane::AbilitiesPrefsPane(
    PreferencesViewModel* viewModel, const PreferencesEnvironment& environment, QWidget* parent)
    : QWidget(parent), m_viewModel(viewModel), m_environment(environment)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new PrefsPaneHeader(PreferencesPane(PreferencesPane::Abilities).title(), this));
    layout->addStretch(1);
}

#include "settings/SoftwarePrefsPane.h"

#include "app/PreferencesPane.h"
#include "app/PrefsPaneHeader.h"

#include <QVBoxLayout>

SoftwarePrefsPane::SoftwarePrefsPane(
    PreferencesViewModel* viewModel, const PreferencesEnvironment& environment, QWidget* parent)
    : QWidget(parent), m_viewModel(viewModel), m_environment(environment)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new PrefsPaneHeader(PreferencesPane(PreferencesPane::Software).title(), this));
    layout->addStretch(1);
}

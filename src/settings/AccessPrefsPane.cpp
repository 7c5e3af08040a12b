#include "settings/AccessPrefsPane.h"

#include "app/PreferencesPane.h"
#include "app/PrefsPaneHeader.h"

#include <QVBoxLayout>

AccessPrefsPane::AccessPrefsPane(
    PreferencesViewModel* viewModel, const PreferencesEnvironment& environment, QWidget* parent)
    : QWidget(parent), m_viewModel(viewModel), m_environment(environment)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new PrefsPaneHeader(PreferencesPane(PreferencesPane::Access).title(), this));
    layout->addStretch(1);
}

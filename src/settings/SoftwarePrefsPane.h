#pragma once

#include "app/PreferencesEnvironment.h"

#include <QWidget>

class PreferencesViewModel;

// Settings pane of the "software" entry.
class SoftwarePrefsPane : public QWidget
{
    Q_OBJECT
public:
    SoftwarePrefsPane(PreferencesViewModel* viewModel, const PreferencesEnvironment& environment,
        QWidget* parent = nullptr);

private:
    PreferencesViewModel* m_viewModel;
    PreferencesEnvironment m_environment;
};

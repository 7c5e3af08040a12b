#pragma once

#include "app/PreferencesEnvironment.h"

#include <QWidget>

class PreferencesViewModel;

// Settings pane of the "access" entry.
class AccessPrefsPane : public QWidget
{
    Q_OBJECT
public:
    AccessPrefsPane(PreferencesViewModel* viewModel, const PreferencesEnvironment& environment,
        QWidget* parent = nullptr);

private:
    PreferencesViewModel* m_viewModel;
    PreferencesEnvironment m_environment;
};

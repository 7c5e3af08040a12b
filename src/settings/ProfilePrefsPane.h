#pragma once

#include "app/PreferencesEnvironment.h"

#include <QWidget>

class PreferencesViewModel;

// Settings pane of the "profile" entry.
class ProfilePrefsPane : public QWidget
{
    Q_OBJECT
public:
    ProfilePrefsPane(PreferencesViewModel* viewModel, const PreferencesEnvironment& environment,
        QWidget* parent = nullptr);

private:
    PreferencesViewModel* m_viewModel;
    PreferencesEnvironment m_environment;
};

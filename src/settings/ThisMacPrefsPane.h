#pragma once

#include "app/PreferencesEnvironment.h"

#include <QWidget>

class PreferencesViewModel;

// Settings pane of the "this_mac" entry.
class ThisMacPrefsPane : public QWidget
{
    Q_OBJECT
public:
    ThisMacPrefsPane(PreferencesViewModel* viewModel, const PreferencesEnvironment& environment,
        QWidget* parent = nullptr);

private:
    PreferencesViewModel* m_viewModel;
    PreferencesEnvironment m_environment;
};

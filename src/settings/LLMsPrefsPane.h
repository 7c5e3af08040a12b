#pragma once

#include "app/PreferencesEnvironment.h"

#include <QWidget>

class PreferencesViewModel;

// Settings pane of the "llms" entry.
class LLMsPrefsPane : public QWidget
{
    Q_OBJECT
public:
    LLMsPrefsPane(PreferencesViewModel* viewModel, const PreferencesEnvironment& environment,
        QWidget* parent = nullptr);

private:
    PreferencesViewModel* m_viewModel;
    PreferencesEnvironment m_environment;
};

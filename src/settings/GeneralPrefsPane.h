#pragma once

#include "app/PreferencesEnvironment.h"

#include <QWidget>

class HotkeyManager;
class PreferencesViewModel;

// Settings pane of the "general" entry.
class GeneralPrefsPane : public QWidget
{
    Q_OBJECT
public:
    GeneralPrefsPane(PreferencesViewModel* viewModel, HotkeyManager* hotkeyManager,
        const PreferencesEnvironment& environment, QWidget* parent = nullptr);

    HotkeyManager* hotkeyManager() const { return m_hotkeyManager; }

private:
    PreferencesViewModel* m_viewModel;
    HotkeyManager* m_hotkeyManager;
    PreferencesEnvironment m_environment;
};

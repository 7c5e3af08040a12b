#pragma once

#include "app/PreferencesEnvironment.h"
#include "app/PreferencesPane.h"

#include <QList>
#include <QString>

class HotkeyManager;
class PreferencesViewModel;
class QWidget;

// What the settings window builds its panes with: its store and environment, and what a few
// panes take besides.
struct PreferencesPaneContext
{
    PreferencesViewModel* viewModel = nullptr;
    PreferencesEnvironment environment;
    HotkeyManager* quickPanelHotkeyManager = nullptr;
    HotkeyManager* dashboardHotkeyManager = nullptr;
    HotkeyManager* screenContextHotkeyManager = nullptr;
    // The search text as typed, not trimmed.
    QString sidebarFilter;
};

// One pane the settings window can show and how its view is built. The pane's key, title,
// symbol, keywords and section are its catalogue's (app/PreferencesPane.h).
struct PreferencesPaneRegistration
{
    PreferencesPane pane;
    QWidget* (*build)(const PreferencesPaneContext& context);
};

// Every pane once, in the catalogue's order of cases.
const QList<PreferencesPaneRegistration>& preferencesPaneRegistrations();

// A fresh, parentless view of `pane`.
QWidget* buildPreferencesPane(PreferencesPane pane, const PreferencesPaneContext& context);

#pragma once

#include <QPointer>

class AppState;
class PythonBackend;
class ThemeController;

// What the settings window hands its panes besides the preferences store: the shared objects
// the panes read (the backend supervisor, the state hub and the theme controller).
struct PreferencesEnvironment
{
    QPointer<PythonBackend> backend;
    QPointer<AppState> appState;
    QPointer<ThemeController> themeController;
};

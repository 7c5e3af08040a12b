#pragma once

#include <QPointer>

class AppCommands;
class AppState;
class PythonBackend;
class ThemeController;

// What the settings window hands its panes besides the preferences store: the shared objects
// the panes read (the backend supervisor, the state hub, the theme controller and the hub's
// command bus, for the panes that only invoke commands).
struct PreferencesEnvironment
{
    QPointer<PythonBackend> backend;
    QPointer<AppState> appState;
    QPointer<ThemeController> themeController;
    QPointer<AppCommands> commands;
};

#pragma once

class UserDefaults;

// The settings the application keeps itself among the writes a quit waits for, for as long as
// `defaults` lives: a save still waiting for its moment is written at once, one that failed (a
// full disk) is tried again, and while it still fails the quit's question names the settings.
void keepUnsavedSettingsForQuit(UserDefaults& defaults);

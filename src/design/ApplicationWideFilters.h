#pragma once

// The event filters every window of the application runs under: Return presses the focused
// button, the wheel steps a value only with the focus, unnamed controls are named for a screen
// reader, file dialogs show their columns whole, Shift+F10 opens the context menu, a button's
// menu the keys open starts on its first item, Tab passes over what a covering layer hides, and a
// screen reader hears the focus only of the control holding the keys and nothing of a hidden one,
// and the keys of a control deleted go back where they were. The application installs them as it
// starts, and the tests' main does the same, so a test sees the windows as a person does.
namespace ApplicationWideFilters {

// Installs each filter once; they live and go with the application.
void install();

} // namespace ApplicationWideFilters

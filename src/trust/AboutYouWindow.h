#pragma once

#include <QPointer>

class PythonBackend;
class ThemeController;

// Set by the main window's hand-over; the About You window is built on them.
extern QPointer<PythonBackend> aboutYouBackend;
extern QPointer<ThemeController> aboutYouThemeController;

// Re-shows an open About You window, or builds one on `aboutYouBackend`; beeps without it.
void showAboutYouWindow();

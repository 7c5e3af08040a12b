#pragma once

#include "design/KavoTheme.h"

#include <functional>

class QObject;

// The theme views draw with, read without the object that keeps it: views include this header
// and only what drives or watches the controller itself includes ThemeController.h.
class ThemeLookup
{
public:
    // The theme views draw with: the current controller's, else the standard theme.
    static KavoTheme currentTheme();
    // The appearance views draw in: the current controller's, else the desktop's.
    static KavoAppearance currentAppearance();

    // Calls `apply` with the current theme now and after every theme change, for as long as
    // `context` lives: the way a window's root content hands the theme to its views.
    static void bindTheme(QObject* context, std::function<void(const KavoTheme&)> apply);
};

#include "design/ThemeController.h"

#include "design/ThemePackLoader.h"

ThemeController::ThemeController(ThemePackLoader& loader, QObject* parent)
    : QObject(parent), m_loader(loader)
{
}

void ThemeController::setTheme(const KavoTheme& theme)
{
    if (m_theme == theme)
        return;
    m_theme = theme;
    emit themeChanged();
}

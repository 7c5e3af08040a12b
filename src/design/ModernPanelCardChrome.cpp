#include "design/ModernPanelCardChrome.h"

ModernPanelCardChrome::ModernPanelCardChrome(QWidget* content, const KavoTheme& theme, QWidget* parent)
    : ModernPanelChrome(content, Shape::rounded(theme.radius.lg), parent)
{
    setTheme(theme, KavoAppearance::Light);
}

#pragma once

#include "design/ModernPanelChrome.h"

// The card look of the modern layout: panel chrome with corners of the theme's large radius.
class ModernPanelCardChrome : public ModernPanelChrome
{
    Q_OBJECT
public:
    explicit ModernPanelCardChrome(QWidget* content, const KavoTheme& theme = KavoTheme::standard(),
        QWidget* parent = nullptr);
};

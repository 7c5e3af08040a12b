#pragma once

#include "design/KavoLayout.h"
#include "design/KavoTheme.h"
#include "design/PaperSurfaceRole.h"

#include <QColor>

class QWidget;

// A workspace column: left to the canvas and its panels in the modern layout; in the classic
// layout painted by its surface role, over `legacy` where the theme has no surface colours.
class WorkspaceColumnSurface
{
public:
    static void apply(QWidget* target, KavoLayout layout, PaperSurfaceRole role, const QColor& legacy,
        const KavoTheme& theme, bool reduceTransparency = false);
};

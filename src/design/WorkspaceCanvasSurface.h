#pragma once

#include "design/KavoLayout.h"
#include "design/KavoTheme.h"

class QWidget;

// A workspace's base area: left to the canvas in the modern layout; in the classic layout
// painted as the canvas surface over the desktop's window background.
class WorkspaceCanvasSurface
{
public:
    static void apply(QWidget* target, KavoLayout layout, const KavoTheme& theme, bool reduceTransparency = false);
};

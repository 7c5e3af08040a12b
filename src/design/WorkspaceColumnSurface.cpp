#include "design/WorkspaceColumnSurface.h"

#include "design/KavoSurfaceModifier.h"

#include <QWidget>

void WorkspaceColumnSurface::apply(QWidget* target, KavoLayout layout, PaperSurfaceRole role, const QColor& legacy,
    const KavoTheme& theme, bool reduceTransparency)
{
    if (layout == KavoLayout::Modern) {
        KavoSurfaceModifier::remove(target);
        return;
    }
    auto* surface = KavoSurfaceModifier::apply(target, role, legacy, false);
    surface->setTheme(theme);
    surface->setReduceTransparency(reduceTransparency);
}

#include "design/WorkspaceCanvasSurface.h"

#include "design/KavoSurfaceModifier.h"

#include <QApplication>
#include <QWidget>

void WorkspaceCanvasSurface::apply(QWidget* target, KavoLayout layout, const KavoTheme& theme, bool reduceTransparency)
{
    if (layout == KavoLayout::Modern) {
        KavoSurfaceModifier::remove(target);
        return;
    }
    auto* surface = KavoSurfaceModifier::apply(target, PaperSurfaceRole::canvas,
        QApplication::palette().color(QPalette::Window), false);
    surface->setTheme(theme);
    surface->setReduceTransparency(reduceTransparency);
}

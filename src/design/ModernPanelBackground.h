#pragma once

#include "design/KavoTheme.h"

#include <QColor>
#include <QPainterPath>

class QPainter;

// The glass of one panel: with reduced transparency a plain fill of `fallback`; otherwise a thin
// frosted layer, the canvas tint at the panel density for the appearance, and a soft white
// radial highlight from the top-leading corner.
class ModernPanelBackground
{
public:
    ModernPanelBackground(const QColor& fallback, const QColor& canvasTint, const KavoTheme::Glass& density);

    void paint(QPainter& painter, const QPainterPath& shape, bool reduceTransparency, KavoAppearance appearance) const;

    // The tint's opacity for an appearance.
    double tintOpacity(KavoAppearance appearance) const { return m_density.panelTintFor(appearance); }

    static constexpr qreal highlightRadius = 320;
    // Strength of the frosted layer standing in for the thin material.
    static constexpr double frostOpacity = 0.3;

private:
    QColor m_fallback;
    QColor m_canvasTint;
    KavoTheme::Glass m_density;
};

#include "design/ModernPanelBackground.h"

#include <QPainter>
#include <QRadialGradient>

ModernPanelBackground::ModernPanelBackground(const QColor& fallback, const QColor& canvasTint,
    const KavoTheme::Glass& density)
    : m_fallback(fallback)
    , m_canvasTint(canvasTint)
    , m_density(density)
{
}

void ModernPanelBackground::paint(QPainter& painter, const QPainterPath& shape, bool reduceTransparency,
    KavoAppearance appearance) const
{
    if (reduceTransparency) {
        painter.fillPath(shape, m_fallback);
        return;
    }
    QColor frost = m_fallback;
    frost.setAlphaF(float(frost.alphaF() * frostOpacity));
    painter.fillPath(shape, frost);
    QColor tint = m_canvasTint;
    tint.setAlphaF(float(tint.alphaF() * tintOpacity(appearance)));
    painter.fillPath(shape, tint);
    const QRectF box = shape.boundingRect();
    QRadialGradient highlight(box.topLeft(), highlightRadius);
    highlight.setColorAt(0.0, QColor(255, 255, 255, int(0.10 * 255)));
    highlight.setColorAt(0.5, QColor(255, 255, 255, int(0.03 * 255)));
    highlight.setColorAt(1.0, QColor(255, 255, 255, 0));
    painter.fillPath(shape, highlight);
}

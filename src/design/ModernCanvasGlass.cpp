#include "design/ModernCanvasGlass.h"

#include "design/WindowGlass.h"

#include <QPainter>

ModernCanvasGlass::ModernCanvasGlass(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

bool ModernCanvasGlass::glassAllowed(bool reduceTransparency, bool increasedContrast, bool drawnBehind)
{
    return !reduceTransparency && !increasedContrast && drawnBehind;
}

void ModernCanvasGlass::setTheme(const KavoTheme& theme, KavoAppearance appearance)
{
    if (m_paper.theme == theme && m_appearance == appearance)
        return;
    m_paper.theme = theme;
    m_appearance = appearance;
    update();
}

void ModernCanvasGlass::setReduceTransparency(bool reduce)
{
    if (m_paper.reduceTransparency == reduce)
        return;
    m_paper.reduceTransparency = reduce;
    update();
}

void ModernCanvasGlass::setIncreasedContrast(bool increased)
{
    if (m_increasedContrast == increased)
        return;
    m_increasedContrast = increased;
    update();
}

bool ModernCanvasGlass::isGlassAllowed() const
{
    return glassAllowed(m_paper.reduceTransparency, m_increasedContrast, WindowGlass::drawsBehindWindow());
}

double ModernCanvasGlass::layerOpacity() const
{
    return isGlassAllowed() ? m_paper.theme.glass.canvasTintFor(m_appearance) : 1.0;
}

bool ModernCanvasGlass::layerIsPaper() const
{
    // Without glass the paper background decides itself whether it draws grain.
    return isGlassAllowed() ? m_paper.theme.paper.enabled : m_paper.usesGrain();
}

void ModernCanvasGlass::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!isGlassAllowed()) {
        m_paper.paint(painter, rect());
        return;
    }
    // The window is translucent here: clear what was there, then lay the tint over the desktop.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(layerOpacity());
    if (m_paper.theme.paper.enabled)
        m_paper.paint(painter, rect());
    else
        painter.fillRect(rect(), m_paper.theme.surface.canvas);
}

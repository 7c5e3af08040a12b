#include "design/PaperBackground.h"

#include <QPainter>
#include <QRadialGradient>
#include <QRandomGenerator>

#include <cstring>

namespace {

quint32 seedBits(float seed)
{
    quint32 bits = 0;
    std::memcpy(&bits, &seed, sizeof bits);
    return bits;
}

quint64 tileKey(const KavoTheme& theme, float seed)
{
    // Everything the tile depends on; the vignette is drawn per area.
    quint64 key = theme.surface.canvas.rgba();
    key = key * 1000003u ^ quint64(theme.paper.grain * 1000);
    key = key * 1000003u ^ quint64(theme.paper.fleck * 1000);
    key = key * 1000003u ^ quint64(theme.paper.warmth * 1000);
    key = key * 1000003u ^ seedBits(seed);
    return key | 1u; // never 0, which marks "no tile"
}

} // namespace

PaperBackground::Painter::Painter()
    : seed(float(QRandomGenerator::global()->bounded(2048.0)))
{
}

bool PaperBackground::Painter::usesGrain() const
{
    return theme.paper.enabled && !reduceTransparency;
}

void PaperBackground::Painter::paint(QPainter& painter, const QRectF& area)
{
    if (!usesGrain()) {
        painter.fillRect(area, theme.surface.canvas);
        return;
    }
    const quint64 key = tileKey(theme, seed);
    if (key != m_tileKey) {
        m_tile = QPixmap::fromImage(paperGrain(theme.surface.canvas, float(theme.paper.grain),
            float(theme.paper.fleck), float(theme.paper.vignette), float(theme.paper.warmth), area.size(), seed));
        m_tileKey = key;
    }
    painter.drawTiledPixmap(area, m_tile, area.topLeft());
    const double vignette = qBound(0.0, theme.paper.vignette, 1.0);
    if (vignette > 0) {
        const QPointF centre = area.center();
        const qreal radius = std::hypot(area.width(), area.height()) / 2;
        QRadialGradient gradient(centre, radius);
        gradient.setColorAt(0.55, QColor(0, 0, 0, 0));
        gradient.setColorAt(1.0, QColor(0, 0, 0, int(vignette * 0.16 * 255)));
        painter.fillRect(area, gradient);
    }
}

QImage PaperBackground::paperGrain(const QColor& base, float grain, float fleck, float vignette, float warmth,
    QSizeF size, float seed)
{
    Q_UNUSED(vignette);
    Q_UNUSED(size);
    QImage tile(tileSize, tileSize, QImage::Format_RGB32);
    QRandomGenerator random(seedBits(seed) ^ 0x9E3779B9u);
    const float g = qBound(0.0f, grain, 1.0f);
    const float f = qBound(0.0f, fleck, 1.0f);
    const float w = qBound(0.0f, warmth, 1.0f);
    // Warmth leans the base towards an unbleached paper tone.
    const float r0 = float(base.redF()) * (1 - 0.10f * w) + 1.00f * 0.10f * w;
    const float g0 = float(base.greenF()) * (1 - 0.10f * w) + 0.93f * 0.10f * w;
    const float b0 = float(base.blueF()) * (1 - 0.10f * w) + 0.80f * 0.10f * w;
    const double fleckChance = 0.006 * f;
    for (int y = 0; y < tileSize; ++y) {
        auto* line = reinterpret_cast<QRgb*>(tile.scanLine(y));
        for (int x = 0; x < tileSize; ++x) {
            const float noise = float(random.generateDouble()) * 2 - 1;
            float shade = 1 + noise * 0.05f * g;
            if (fleckChance > 0 && random.generateDouble() < fleckChance)
                shade -= 0.12f + 0.1f * float(random.generateDouble());
            line[x] = qRgb(qBound(0, int(r0 * shade * 255), 255), qBound(0, int(g0 * shade * 255), 255),
                qBound(0, int(b0 * shade * 255), 255));
        }
    }
    return tile;
}

PaperBackground::PaperBackground(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PaperBackground::setTheme(const KavoTheme& theme)
{
    if (m_painter.theme == theme)
        return;
    m_painter.theme = theme;
    update();
}

void PaperBackground::setReduceTransparency(bool reduce)
{
    if (m_painter.reduceTransparency == reduce)
        return;
    m_painter.reduceTransparency = reduce;
    update();
}

void PaperBackground::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_painter.paint(painter, rect());
}

#pragma once

#include "design/KavoTheme.h"

#include <QPixmap>
#include <QWidget>

// The paper canvas: a fill of the canvas colour run through the seeded paper grain, or the plain
// canvas colour when paper is off or transparency is reduced.
class PaperBackground : public QWidget
{
    Q_OBJECT
public:
    explicit PaperBackground(QWidget* parent = nullptr);

    void setTheme(const KavoTheme& theme);
    void setReduceTransparency(bool reduce);
    const KavoTheme& theme() const { return m_painter.theme; }
    float seed() const { return m_painter.seed; }

    // Draws the paper into any area; keeps its seed and one cached grain tile, so a repaint
    // of the same placement never rebuilds the texture.
    struct Painter
    {
        Painter();
        KavoTheme theme = KavoTheme::standard();
        bool reduceTransparency = false;
        float seed = 0;

        // True when the grain runs (paper on and transparency not reduced).
        bool usesGrain() const;
        void paint(QPainter& painter, const QRectF& area);

    private:
        QPixmap m_tile;
        quint64 m_tileKey = 0;
    };

    // The grain as a colour effect over `base`: grain, fleck, vignette and warmth (0 to 1),
    // the drawn area's size and the seed, in that order. Returns one repeatable tile; the
    // vignette is applied over the whole area by the painter, since it depends on the size.
    static QImage paperGrain(const QColor& base, float grain, float fleck, float vignette, float warmth,
        QSizeF size, float seed);

    static constexpr int tileSize = 160;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Painter m_painter;
};

#pragma once

#include <QImage>
#include <QList>
#include <QPen>
#include <QPolygonF>
#include <QRect>
#include <QRectF>
#include <QTransform>

class QPainter;

// The plug-in chart's lines, stroked into an image at device size only when they or the plot
// change and copied on every paint. A frame of steep lines costs the rasterizer far more than the
// rest of the chart, so the lines are stroked in a few groups side by side on the thread pool,
// each group into an image of its own, laid over each other in the lines' order.
class PluginStreamsChartLayer
{
public:
    struct Line
    {
        QPen pen;
        QPolygonF points; // in the painter's coordinates
    };

    // The lines changed: the next draw strokes them again.
    void invalidate() { m_valid = false; }

    // Draws `lines`, clipped to `area`, antialiased, as one stroke of each in order would. A
    // painter that rotates or shears strokes them directly.
    void draw(QPainter& painter, const QRectF& area, const QList<Line>& lines);

    // How many times the lines were stroked into the image, for tests.
    int strokes() const { return m_strokes; }

    // Strokes `lines` with `painter` as `draw` does, without the image.
    static void strokeLines(QPainter& painter, const QRectF& area, const QList<Line>& lines, qsizetype from,
                            qsizetype to);

private:
    void stroke(const QTransform& device, const QRect& pixels, const QRectF& area, const QList<Line>& lines);

    QImage m_image;
    QList<QImage> m_groups; // the images of the groups after the first, kept for the next stroke
    QTransform m_device;
    QRectF m_area;
    bool m_valid = false;
    int m_strokes = 0;
};

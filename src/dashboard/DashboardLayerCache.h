#pragma once

#include "dashboard/DashboardPaintPool.h"

#include <QFuture>
#include <QImage>
#include <QPainter>
#include <QSize>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <utility>

// A widget's unchanging layer (a card's fill and outline) painted once into an image at device
// size and copied on every paint: a copy is one plain blit, where filling a tall antialiased
// shape hands its spans to worker threads and waits for them. `invalidate` when the look changes;
// a new size or pixel ratio repaints it by itself. `prepare` paints it ahead on DashboardPaintPool
// (a new card's layer, once its size is known), so its first paint only copies it. Its opacity at
// the centre, once painted, is how strong a shadow of its shape falls.
class DashboardLayerCache
{
public:
    // Paints the layer in the widget's coordinates. Given to `prepare`, it runs on a worker
    // thread, so it reads only values it holds.
    using Paint = std::function<void(QPainter&)>;

    void invalidate()
    {
        m_image = QImage();
        m_ahead = QFuture<QImage>();
    }

    // Starts painting the layer at this size and ratio, unless it is kept or being painted at them.
    void prepare(QSize size, qreal ratio, Paint paintLayer)
    {
        if (layerAt(size, ratio).isValid() || size.isEmpty())
            return;
        m_aheadSize = size;
        m_aheadRatio = ratio;
        m_ahead = QtConcurrent::run(DashboardPaintPool::instance(),
                                    [size, ratio, paint = std::move(paintLayer)] { return painted(size, ratio, paint); });
    }

    // The layer at this size and ratio as kept or being painted ahead; an invalid future when
    // neither.
    QFuture<QImage> layerAt(QSize size, qreal ratio) const
    {
        if (!m_image.isNull() && m_size == size && m_image.devicePixelRatio() == ratio)
            return QtFuture::makeReadyFuture(m_image);
        if (m_ahead.isValid() && m_aheadSize == size && m_aheadRatio == ratio)
            return m_ahead;
        return QFuture<QImage>();
    }

    // Copies the layer to `painter` at the widget's origin, painting it first when needed.
    void draw(QPainter& painter, const QWidget* widget, const Paint& paintLayer)
    {
        const qreal ratio = widget->devicePixelRatioF();
        if (m_image.isNull() || m_size != widget->size() || m_image.devicePixelRatio() != ratio) {
            m_size = widget->size();
            if (m_ahead.isValid() && m_aheadSize == m_size && m_aheadRatio == ratio)
                m_image = m_ahead.result();
            else
                m_image = painted(m_size, ratio, paintLayer);
            m_ahead = QFuture<QImage>();
            m_centreOpacity = m_image.pixelColor(m_image.rect().center()).alphaF();
        }
        painter.drawImage(QPointF(0, 0), m_image);
    }

    qreal centreOpacity() const { return m_centreOpacity; }

    // The layer painted at this size and ratio, as `draw` would show it (on any thread).
    static QImage painted(QSize size, qreal ratio, const Paint& paintLayer)
    {
        QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter layer(&image);
        DashboardPaintPool::paintInBands(layer, image.rect(), paintLayer);
        return image;
    }

private:
    QImage m_image;
    QSize m_size;
    QFuture<QImage> m_ahead;
    QSize m_aheadSize;
    qreal m_aheadRatio = 0;
    qreal m_centreOpacity = 0;
};

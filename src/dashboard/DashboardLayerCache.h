#pragma once

#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <functional>

// A widget's unchanging layer (a card's fill and outline) painted once into a pixmap at device
// size and copied on every paint: a copy is one plain blit, where filling a tall antialiased
// shape hands its spans to worker threads and waits for them. `invalidate` when the look changes;
// a new size or pixel ratio repaints it by itself.
class DashboardLayerCache
{
public:
    void invalidate() { m_pixmap = QPixmap(); }

    // Copies the layer to `painter` at the widget's origin, painting it first when needed.
    void draw(QPainter& painter, const QWidget* widget, const std::function<void(QPainter&)>& paintLayer)
    {
        const qreal ratio = widget->devicePixelRatioF();
        if (m_pixmap.isNull() || m_size != widget->size() || m_pixmap.devicePixelRatio() != ratio) {
            m_size = widget->size();
            m_pixmap = QPixmap(m_size * ratio);
            m_pixmap.setDevicePixelRatio(ratio);
            m_pixmap.fill(Qt::transparent);
            QPainter layer(&m_pixmap);
            paintLayer(layer);
        }
        painter.drawPixmap(QPointF(0, 0), m_pixmap);
    }

private:
    QPixmap m_pixmap;
    QSize m_size;
};

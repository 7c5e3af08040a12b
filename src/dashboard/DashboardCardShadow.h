#pragma once

#include <QColor>
#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QPointF>

// The drop shadow of the dashboard's cards: drawn exactly as Qt's own, but its blurred shadow is
// kept for as long as the card paints the same pixels, so repainting an unchanged card blurs
// nothing (a blur hands large fills and scalings to worker threads and waits for them).
class DashboardCardShadow : public QGraphicsDropShadowEffect
{
    Q_OBJECT
public:
    using QGraphicsDropShadowEffect::QGraphicsDropShadowEffect;

    // How many times a shadow was blurred (tests).
    int blurCount() const { return m_blurCount; }

protected:
    void draw(QPainter* painter) override;

private:
    QImage makeShadow(const QPixmap& source) const;
    // The widget this effect is set on (its parent) painted as Qt's effect source would be.
    QPixmap renderSource(QPainter* painter, QPoint* at);

    QPixmap m_buffer;
    QImage m_source;
    qreal m_sourceRatio = 0;
    QImage m_shadow;
    QColor m_shadowColor;
    QPointF m_shadowOffset;
    qreal m_shadowRadius = -1;
    int m_blurCount = 0;
};

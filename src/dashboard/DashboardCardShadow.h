#pragma once

#include <QColor>
#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QTransform>

class QWidget;

// The drop shadow of the dashboard's cards: drawn exactly as Qt's own, but the card is painted
// into its source again only after something in it asked for an update, and the blurred shadow
// is kept for as long as the card paints the same pixels. Repainting an unchanged card paints
// none of its children and blurs nothing.
class DashboardCardShadow : public QGraphicsDropShadowEffect
{
    Q_OBJECT
public:
    using QGraphicsDropShadowEffect::QGraphicsDropShadowEffect;

    // How many times a shadow was blurred, and the card painted into its source (tests).
    int blurCount() const { return m_blurCount; }
    int renderCount() const { return m_renderCount; }

protected:
    void draw(QPainter* painter) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QImage makeShadow(const QPixmap& source) const;
    // The kept source still shows the card as it would paint now.
    bool keptSourceIsCurrent(const QWidget* widget, const QPainter* painter) const;
    void watch(QWidget* widget);

    QPixmap m_keptSource;
    QPoint m_keptOffset;
    QTransform m_keptTransform;
    qreal m_keptRatio = 0;
    QPointer<QWidget> m_watched;
    QImage m_source;
    qreal m_sourceRatio = 0;
    QImage m_shadow;
    QColor m_shadowColor;
    QPointF m_shadowOffset;
    qreal m_shadowRadius = -1;
    int m_blurCount = 0;
    int m_renderCount = 0;
};

#pragma once

#include <QColor>
#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QSize>
#include <QTransform>

#include <functional>

class QWidget;

// The drop shadow of the dashboard's cards, drawn as Qt's own: the card is painted into its
// source again only after something in it asked for an update, and repainting an unchanged card
// paints none of its children and blurs nothing. A card that declares its shape gets the shadow
// of that rounded rectangle, blurred once per look and size class and shared by every card of
// that look, and stretched once per size for the cards of that size; any other card's shadow is blurred from its pixels, again only when they change.
class DashboardCardShadow : public QGraphicsDropShadowEffect
{
    Q_OBJECT
public:
    using QGraphicsDropShadowEffect::QGraphicsDropShadowEffect;

    // The card is a rounded rectangle of `cornerRadius` inset by a quarter point, filled as
    // opaque as `fillOpacity` says when asked (after the card painted).
    void setCardShape(qreal cornerRadius, std::function<qreal()> fillOpacity);

    // How many times a shadow was blurred for this card, and the card painted into its source
    // (tests). A shared shadow counts for the card that blurred it.
    int blurCount() const { return m_blurCount; }
    int renderCount() const { return m_renderCount; }

protected:
    void draw(QPainter* painter) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QImage makeShadow(const QPixmap& source) const;
    void drawShapeShadow(QPainter* painter, const QSize& card, qreal ratio);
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
    qreal m_cornerRadius = -1;
    std::function<qreal()> m_fillOpacity;
    QImage m_shapeShadow;
    QSize m_shapeCard;
    qreal m_shapeRatio = 0;
    QColor m_shapeShade;
    qreal m_shapeBlur = -1;
    int m_blurCount = 0;
    int m_renderCount = 0;
};

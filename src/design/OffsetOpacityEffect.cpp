#include "design/OffsetOpacityEffect.h"

#include <QPainter>

void OffsetOpacityEffect::setOpacity(qreal opacity)
{
    if (qFuzzyCompare(m_opacity, opacity))
        return;
    m_opacity = opacity;
    update();
}

void OffsetOpacityEffect::setOffset(qreal offset)
{
    if (qFuzzyCompare(m_offset + 1, offset + 1))
        return;
    m_offset = offset;
    update();
}

void OffsetOpacityEffect::draw(QPainter* painter)
{
    QPoint origin;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &origin, QGraphicsEffect::NoPad);
    painter->save();
    painter->setOpacity(painter->opacity() * m_opacity);
    painter->drawPixmap(QPointF(origin) + QPointF(0, m_offset), pixmap);
    painter->restore();
}

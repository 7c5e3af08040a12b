#include "design/OffsetOpacityEffect.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>

OffsetOpacityEffect::OffsetOpacityEffect(QWidget* target) : QGraphicsEffect(target), m_target(target) {}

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

std::optional<QRect> OffsetOpacityEffect::paintedSourceRect(QPainter* painter) const
{
    QPaintEngine* engine = painter->paintEngine();
    if (!m_target || !engine || !painter->device())
        return std::nullopt;
    // The region being painted, in device pixels; empty when the whole widget is drawn.
    const QRegion clip = engine->systemClip();
    if (clip.isEmpty())
        return std::nullopt;
    const qreal ratio = painter->device()->devicePixelRatio();
    const QRectF device(QPointF(clip.boundingRect().topLeft()) / ratio, QSizeF(clip.boundingRect().size()) / ratio);
    const QRectF painted = painter->worldTransform().inverted().mapRect(device).translated(0, -m_offset);
    return painted.toAlignedRect() & m_target->rect();
}

void OffsetOpacityEffect::draw(QPainter* painter)
{
    // A tall widget (a long reply coming in) is drawn only where it is painted, not whole into a
    // pixmap of its full height at every frame.
    QPoint origin;
    QPixmap pixmap;
    if (const std::optional<QRect> part = paintedSourceRect(painter)) {
        if (part->isEmpty())
            return;
        const qreal ratio = painter->device()->devicePixelRatio();
        pixmap = QPixmap(part->size() * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        m_target->render(&pixmap, QPoint(), QRegion(*part), QWidget::DrawChildren);
        origin = part->topLeft();
    } else {
        pixmap = sourcePixmap(Qt::LogicalCoordinates, &origin, QGraphicsEffect::NoPad);
    }
    painter->save();
    painter->setOpacity(painter->opacity() * m_opacity);
    painter->drawPixmap(QPointF(origin) + QPointF(0, m_offset), pixmap);
    painter->restore();
}

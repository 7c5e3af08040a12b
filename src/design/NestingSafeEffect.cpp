#include "design/NestingSafeEffect.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>

bool NestingSafeEffect::hasEffectInside() const
{
    const auto* widget = qobject_cast<const QWidget*>(parent());
    if (!widget)
        return false;
    const QList<QWidget*> children = widget->findChildren<QWidget*>();
    return std::any_of(children.cbegin(), children.cend(), [](const QWidget* child) {
        return child->graphicsEffect() && child->graphicsEffect()->isEnabled() && child->isVisibleTo(child->window());
    });
}

void NestingSafeEffect::drawSourceSafely(QPainter* painter)
{
    if (!hasEffectInside()) {
        drawSource(painter);
        return;
    }
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    painter->drawPixmap(offset, pixmap);
}

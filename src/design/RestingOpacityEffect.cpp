#include "design/RestingOpacityEffect.h"

RestingOpacityEffect::RestingOpacityEffect(QObject* parent) : QGraphicsOpacityEffect(parent)
{
    connect(this, &QGraphicsOpacityEffect::opacityChanged, this, &RestingOpacityEffect::followOpacity);
    connect(this, &QGraphicsOpacityEffect::opacityMaskChanged, this, &RestingOpacityEffect::followOpacity);
    followOpacity();
}

void RestingOpacityEffect::followOpacity()
{
    setEnabled(opacity() < 1.0 || opacityMask().style() != Qt::NoBrush);
}

#pragma once

#include <QGraphicsEffect>

// A graphics effect whose plain drawing of its widget leaves room for effects further down.
// Qt's drawSource() paints the widget straight onto the effect's painter, where a child with an
// effect of its own cannot open one; while such a child exists, the widget is drawn from its
// picture instead. The effect's parent is the widget it is set on.
class NestingSafeEffect : public QGraphicsEffect
{
    Q_OBJECT
public:
    using QGraphicsEffect::QGraphicsEffect;

protected:
    // drawSource(), or the same look from the source's picture when a child has an effect on.
    void drawSourceSafely(QPainter* painter);

private:
    bool hasEffectInside() const;
};

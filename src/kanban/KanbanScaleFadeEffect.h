#pragma once

#include "design/MotionAnimation.h"

#include <QGraphicsEffect>

#include <functional>

class QWidget;

// Draws a widget faded and scaled about its centre while its layout place stays the same.
class KanbanScaleFadeEffect : public QGraphicsEffect
{
    Q_OBJECT
public:
    using QGraphicsEffect::QGraphicsEffect;

    void setProgress(qreal opacity, qreal scale);
    qreal opacity() const { return m_opacity; }
    qreal scale() const { return m_scale; }

    // Brings `target` in from `fromScale` and transparent (or, when `appearing` is false, takes it
    // out to that scale), then calls `finished`. Under suppressed motion only the opacity changes.
    static void play(QWidget* target, const MotionAnimation& motion, bool scaled, qreal fromScale, bool appearing,
                     std::function<void()> finished = {});

protected:
    void draw(QPainter* painter) override;

private:
    qreal m_opacity = 1;
    qreal m_scale = 1;
};

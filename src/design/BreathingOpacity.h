#pragma once

#include "design/MotionEffectInputs.h"

#include <QGraphicsOpacityEffect>

// A slow breathing of a widget's opacity: while active it swings 0.35 → 0.85 → 0.35 …, each step
// easing in and out over 1.5 s on the motion clock; while inactive the widget draws unchanged.
// Installs itself as the widget's graphics effect.
class BreathingOpacity : public QGraphicsOpacityEffect
{
    Q_OBJECT
public:
    static constexpr qreal low = 0.35;
    static constexpr qreal high = 0.85;
    static constexpr int stepMs = 1500;

    explicit BreathingOpacity(QWidget* target, const MotionEffectInputs& inputs = {});

    void setActive(bool active);
    bool isActive() const { return m_active; }
    // The breathing value now (1 while inactive).
    qreal phaseValue() const;

private:
    void tick();

    MotionEffectInputs m_inputs;
    bool m_active = false;
    qint64 m_start = 0;
    quint64 m_generation = 0;
};

#include "design/BreathingOpacity.h"

#include <QWidget>

BreathingOpacity::BreathingOpacity(QWidget* target, const MotionEffectInputs& inputs)
    : QGraphicsOpacityEffect(target)
    , m_inputs(inputs)
{
    setOpacity(1.0);
    target->setGraphicsEffect(this);
}

void BreathingOpacity::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    ++m_generation;
    if (!active) {
        setOpacity(1.0);
        return;
    }
    m_start = m_inputs.timeSource().nowMs();
    setOpacity(low);
    tick();
}

qreal BreathingOpacity::phaseValue() const
{
    if (!m_active)
        return 1.0;
    const qint64 elapsed = m_inputs.timeSource().nowMs() - m_start;
    const qint64 step = elapsed / stepMs;
    const qreal fraction = easeInOutCurve().valueForProgress(qreal(elapsed % stepMs) / stepMs);
    const qreal from = step % 2 == 0 ? low : high;
    const qreal to = step % 2 == 0 ? high : low;
    return from + (to - from) * fraction;
}

void BreathingOpacity::tick()
{
    setOpacity(phaseValue());
    const quint64 generation = m_generation;
    m_inputs.timeSource().schedule(kMotionFrameMs, this, [this, generation] {
        if (generation == m_generation && m_active)
            tick();
    });
}

#include "design/FailureShake.h"

#include "design/MotionContextProvider.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>

FailureShake::FailureShake(QWidget* target, const MotionEffectInputs& inputs)
    : NestingSafeEffect(target)
    , m_inputs(inputs)
{
    target->setGraphicsEffect(this);
}

FailureShake* failureShake(QWidget* target, const QVariant& trigger)
{
    auto* effect = new FailureShake(target);
    effect->setTrigger(trigger);
    return effect;
}

bool FailureShake::isShakingEnabled() const
{
    return !m_inputs.context().isSuppressed();
}

void FailureShake::setTrigger(const QVariant& trigger)
{
    if (!m_hasTrigger) {
        m_hasTrigger = true;
        m_trigger = trigger;
        return;
    }
    if (trigger == m_trigger)
        return;
    m_trigger = trigger;
    if (!isShakingEnabled())
        return;
    // Each change runs its own sequence; a running one is not cut short.
    ++m_running;
    runStep(1);
}

void FailureShake::runStep(int step)
{
    setPhase(step > stepCount ? 0 : step);
    if (step > stepCount) {
        // Last: a receiver may delete this effect.
        if (--m_running == 0)
            emit finished();
        return;
    }
    m_inputs.timeSource().schedule(stepMs, this, [this, step] { runStep(step + 1); });
}

void FailureShake::setPhase(int phase)
{
    // Each phase change animates linearly over one step.
    m_fromOffset = currentOffset();
    m_phase = phase;
    m_segmentStart = m_inputs.timeSource().nowMs();
    scheduleFrame();
    update();
}

qreal FailureShake::targetOffset() const
{
    return isShakingEnabled() && m_phase > 0 && m_phase % 2 == 1 ? distance : 0.0;
}

qreal FailureShake::currentOffset() const
{
    const qint64 elapsed = m_inputs.timeSource().nowMs() - m_segmentStart;
    const qreal fraction = std::clamp(qreal(elapsed) / stepMs, 0.0, 1.0);
    return m_fromOffset + (targetOffset() - m_fromOffset) * fraction;
}

void FailureShake::scheduleFrame()
{
    if (m_framePending)
        return;
    m_framePending = true;
    m_inputs.timeSource().schedule(kMotionFrameMs, this, [this] {
        m_framePending = false;
        update();
        if (m_inputs.timeSource().nowMs() - m_segmentStart < stepMs)
            scheduleFrame();
    });
}

QRectF FailureShake::boundingRectFor(const QRectF& rect) const
{
    return rect.adjusted(0, 0, distance, 0);
}

void FailureShake::draw(QPainter* painter)
{
    const qreal offset = currentOffset();
    if (qFuzzyIsNull(offset)) {
        drawSourceSafely(painter);
        return;
    }
    painter->save();
    painter->translate(offset, 0);
    drawSourceSafely(painter);
    painter->restore();
}

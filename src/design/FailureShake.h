#pragma once

#include "design/MotionEffectInputs.h"
#include "design/NestingSafeEffect.h"

#include <QVariant>

// Shakes its widget sideways when a failure is reported: each change of the trigger (after the
// first value) moves the content 5 points right and back three times in about 0.4 s. Decorative:
// nothing happens under reduce motion or the calm level. Installs itself as the widget's
// graphics effect.
class FailureShake : public NestingSafeEffect
{
    Q_OBJECT
public:
    static constexpr qreal distance = 5.0;
    static constexpr int stepMs = 66;
    static constexpr int stepCount = 6;

    explicit FailureShake(QWidget* target, const MotionEffectInputs& inputs = {});

    // A value unequal to the previous one shakes; the first value only records it.
    void setTrigger(const QVariant& trigger);

    // Shaking runs only while motion is allowed; decided when the trigger changes.
    bool isShakingEnabled() const;
    // Whether a sequence is still running (several may overlap).
    bool isShaking() const { return m_running > 0; }
    int phase() const { return m_phase; }
    // The offset the content is moving to (5 while the phase is odd, else 0) and where it is now.
    qreal targetOffset() const;
    qreal currentOffset() const;

signals:
    // The last running sequence has come back to rest.
    void finished();

protected:
    QRectF boundingRectFor(const QRectF& rect) const override;
    void draw(QPainter* painter) override;

private:
    void setPhase(int phase);
    void runStep(int step);
    void scheduleFrame();

    MotionEffectInputs m_inputs;
    QVariant m_trigger;
    bool m_hasTrigger = false;
    int m_phase = 0;
    int m_running = 0;
    qreal m_fromOffset = 0;
    qint64 m_segmentStart = 0;
    bool m_framePending = false;
};

// Applies FailureShake to `target` with its first trigger.
FailureShake* failureShake(QWidget* target, const QVariant& trigger);

#include "design/MotionAnimation.h"

#include <cmath>

int MotionAnimation::durationMs() const
{
    if (kind != Kind::Spring)
        return int(std::lround(duration * 1000.0));
    // An under-damped spring settles in about 1.5 responses.
    return int(std::lround(duration * 1500.0));
}

QEasingCurve MotionAnimation::easingCurve() const
{
    switch (kind) {
    case Kind::Linear:
        return QEasingCurve(QEasingCurve::Linear);
    case Kind::EaseOut:
        return QEasingCurve(QEasingCurve::OutCubic);
    case Kind::Spring: {
        if (dampingFraction >= 1.0)
            return QEasingCurve(QEasingCurve::OutCubic);
        QEasingCurve curve(QEasingCurve::OutBack);
        // Less damping overshoots more; 0.8 gives a barely visible settle.
        curve.setOvershoot(qreal((1.0 - dampingFraction) * 2.0));
        return curve;
    }
    }
    return QEasingCurve(QEasingCurve::Linear);
}

const MotionAnimation& reducedMotionFallbackAnimation()
{
    static const MotionAnimation animation{MotionAnimation::Kind::Linear, 0.08, 1.0, 0.0};
    return animation;
}

const MotionAnimation& MotionSpring::snappy()
{
    static const MotionAnimation animation{MotionAnimation::Kind::Spring, 0.22, 0.8, 0.0};
    return animation;
}

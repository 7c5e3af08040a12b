#pragma once

#include "platform/AppClock.h"

#include <QEasingCurve>
#include <QPointF>

class MotionContextProvider;

// What every motion effect reads besides its caller's inputs: the motion context (level and the
// desktop's reduce-motion flag) and the clock of its own timers. Both default to the
// application's; tests hand in their own.
struct MotionEffectInputs
{
    MotionContextProvider* provider = nullptr;
    AppClock* clock = nullptr;

    MotionContextProvider& context() const;
    AppClock& timeSource() const { return clock ? *clock : AppClock::system(); }
};

// The platform's ease-in-out timing curve.
inline QEasingCurve easeInOutCurve()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

// Milliseconds between repaints of a clock-driven effect.
inline constexpr int kMotionFrameMs = 16;

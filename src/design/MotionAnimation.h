#pragma once

#include <QEasingCurve>

// An animation as the motion tokens describe it: a linear or eased curve of a fixed duration,
// or a spring given by its response and damping. Widgets turn it into a property animation.
struct MotionAnimation
{
    enum class Kind { Linear, EaseOut, Spring };

    Kind kind = Kind::Linear;
    double duration = 0.0;        // seconds; for a spring, its response
    double dampingFraction = 1.0; // springs only
    double blendDuration = 0.0;   // springs only

    // Settling time and curve for a QPropertyAnimation.
    int durationMs() const;
    QEasingCurve easingCurve() const;

    bool operator==(const MotionAnimation&) const = default;
};

// The shared linear 0.08 s animation used wherever motion must be reduced.
const MotionAnimation& reducedMotionFallbackAnimation();

namespace MotionSpring {
// Small state changes: response 0.22 s, damping fraction 0.8, blend duration 0.
const MotionAnimation& snappy();
} // namespace MotionSpring

#pragma once

#include <QEasingCurve>

#include <optional>

class QVariantAnimation;

// An animation as the motion tokens describe it: a curve of a fixed duration, or a spring given by
// its response and damping fraction. Widgets turn it into a QVariantAnimation with apply().
struct MotionAnimation
{
    enum class Kind { Linear, EaseIn, EaseOut, EaseInOut, Spring };

    Kind kind = Kind::Linear;
    double duration = 0.0;        // seconds; for a spring, its response
    double dampingFraction = 1.0; // springs only
    double blendDuration = 0.0;   // springs only

    static MotionAnimation linear(double seconds) { return {Kind::Linear, seconds, 1.0, 0.0}; }
    static MotionAnimation easeIn(double seconds) { return {Kind::EaseIn, seconds, 1.0, 0.0}; }
    static MotionAnimation easeOut(double seconds) { return {Kind::EaseOut, seconds, 1.0, 0.0}; }
    static MotionAnimation easeInOut(double seconds) { return {Kind::EaseInOut, seconds, 1.0, 0.0}; }
    static MotionAnimation spring(double response, double dampingFraction)
    {
        return {Kind::Spring, response, dampingFraction, 0.0};
    }

    // Running time: the curve's duration, or the time a spring takes to settle within 0.1 %.
    int durationMs() const;
    QEasingCurve easingCurve() const;
    // Sets duration and curve on an animation.
    void apply(QVariantAnimation* animation) const;

    bool operator==(const MotionAnimation&) const = default;
};

// Position of a spring released from 0 towards 1 after `seconds`: the damped harmonic motion
// whose undamped period is `response`. Overshoots 1 when the damping fraction is below 1.
double springPosition(double response, double dampingFraction, double seconds);
// Seconds until a spring stays within 0.001 of its target.
double springSettlingTime(double response, double dampingFraction);

// Shared durations, in seconds.
namespace MotionDuration {
inline constexpr double micro = 0.12;
inline constexpr double short_ = 0.22;
inline constexpr double medium = 0.34;
inline constexpr double long_ = 0.6;
} // namespace MotionDuration

// Shared springs (blend duration 0); each vivid spring has 1.25 times the response and 0.05 less
// damping than its standard one. Created once, on first use.
namespace MotionSpring {
const MotionAnimation& snappy();
const MotionAnimation& smooth();
const MotionAnimation& bouncy();
const MotionAnimation& snappyVivid();
const MotionAnimation& smoothVivid();
const MotionAnimation& bouncyVivid();
} // namespace MotionSpring

enum class MotionPreference;

// Shared fades.
namespace MotionFade {
inline constexpr double instantDuration = 0.08;
// Linear over 0.08 s: the cross-fade of suppressed motion.
const MotionAnimation& instant();
// Ease-in over 0.34 s and ease-out over 0.22 s.
const MotionAnimation& easeIn();
const MotionAnimation& easeOut();
// The same, or `instant` when motion is suppressed.
const MotionAnimation& easeIn(bool reduceMotion, MotionPreference level);
const MotionAnimation& easeOut(bool reduceMotion, MotionPreference level);
} // namespace MotionFade

// The linear 0.08 s animation used wherever motion must be reduced (MotionFade::instant).
inline const MotionAnimation& reducedMotionFallbackAnimation()
{
    return MotionFade::instant();
}

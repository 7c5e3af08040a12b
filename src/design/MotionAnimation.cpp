#include "design/MotionAnimation.h"

#include "design/MotionPreference.h"

#include <QMutex>
#include <QVariantAnimation>

#include <array>
#include <cmath>
#include <numbers>

namespace {

constexpr double kSettleTolerance = 0.001;

// QEasingCurve takes a plain function pointer for custom curves, so each distinct spring gets
// one of a fixed set of slots; the motion tokens use six.
struct SpringSlot
{
    double response = 0;
    double damping = 0;
    double settle = 0;
    bool used = false;
};

constexpr int kSlotCount = 32;
std::array<SpringSlot, kSlotCount> g_slots;
QMutex g_slotMutex;

template<int Index>
qreal springCurve(qreal progress)
{
    const SpringSlot& slot = g_slots[Index];
    if (progress >= 1.0)
        return 1.0;
    if (progress <= 0.0)
        return 0.0;
    return springPosition(slot.response, slot.damping, progress * slot.settle);
}

template<int... I>
constexpr std::array<QEasingCurve::EasingFunction, sizeof...(I)> makeCurves(std::integer_sequence<int, I...>)
{
    return {&springCurve<I>...};
}

const std::array<QEasingCurve::EasingFunction, kSlotCount> kCurves =
    makeCurves(std::make_integer_sequence<int, kSlotCount>{});

QEasingCurve springEasing(double response, double damping)
{
    QMutexLocker lock(&g_slotMutex);
    int free = -1;
    for (int i = 0; i < kSlotCount; ++i) {
        if (g_slots[i].used && g_slots[i].response == response && g_slots[i].damping == damping) {
            QEasingCurve curve;
            curve.setCustomType(kCurves[i]);
            return curve;
        }
        if (!g_slots[i].used && free < 0)
            free = i;
    }
    if (free < 0) // out of slots: an overshooting curve close enough for a one-off spring
        return damping < 1.0 ? QEasingCurve(QEasingCurve::OutBack) : QEasingCurve(QEasingCurve::OutCubic);
    g_slots[free] = {response, damping, springSettlingTime(response, damping), true};
    QEasingCurve curve;
    curve.setCustomType(kCurves[free]);
    return curve;
}

bool suppressed(bool reduceMotion, MotionPreference level)
{
    return reduceMotion || level == MotionPreference::Calm;
}

} // namespace

double springPosition(double response, double dampingFraction, double t)
{
    if (response <= 0 || t <= 0)
        return t <= 0 ? 0.0 : 1.0;
    const double omega = 2.0 * std::numbers::pi / response;
    const double zeta = std::max(0.0, dampingFraction);
    if (zeta >= 1.0) {
        if (zeta == 1.0)
            return 1.0 - std::exp(-omega * t) * (1.0 + omega * t);
        // Over-damped: two real roots.
        const double s = omega * std::sqrt(zeta * zeta - 1.0);
        const double r1 = -zeta * omega + s;
        const double r2 = -zeta * omega - s;
        return 1.0 - (r2 * std::exp(r1 * t) - r1 * std::exp(r2 * t)) / (r2 - r1);
    }
    const double omegaD = omega * std::sqrt(1.0 - zeta * zeta);
    return 1.0 - std::exp(-zeta * omega * t)
                     * (std::cos(omegaD * t) + (zeta * omega / omegaD) * std::sin(omegaD * t));
}

double springSettlingTime(double response, double dampingFraction)
{
    if (response <= 0)
        return 0;
    // Walk forward in 1 ms steps until the remaining distance stays small for a whole period.
    const double step = 0.001;
    double lastOutside = 0;
    const double limit = response * 20.0;
    for (double t = 0; t < limit; t += step)
        if (std::abs(1.0 - springPosition(response, dampingFraction, t)) > kSettleTolerance)
            lastOutside = t;
    return lastOutside + step;
}

int MotionAnimation::durationMs() const
{
    if (kind != Kind::Spring)
        return int(std::lround(duration * 1000.0));
    return int(std::lround(springSettlingTime(duration, dampingFraction) * 1000.0));
}

QEasingCurve MotionAnimation::easingCurve() const
{
    switch (kind) {
    case Kind::Linear:
        return QEasingCurve(QEasingCurve::Linear);
    case Kind::EaseIn:
        return QEasingCurve(QEasingCurve::InCubic);
    case Kind::EaseOut:
        return QEasingCurve(QEasingCurve::OutCubic);
    case Kind::EaseInOut:
        return QEasingCurve(QEasingCurve::InOutCubic);
    case Kind::Spring:
        return springEasing(duration, dampingFraction);
    }
    return QEasingCurve(QEasingCurve::Linear);
}

void MotionAnimation::apply(QVariantAnimation* animation) const
{
    animation->setDuration(durationMs());
    animation->setEasingCurve(easingCurve());
}

const MotionAnimation& MotionSpring::snappy()
{
    static const MotionAnimation animation = MotionAnimation::spring(MotionDuration::short_, 0.8);
    return animation;
}

const MotionAnimation& MotionSpring::smooth()
{
    static const MotionAnimation animation = MotionAnimation::spring(MotionDuration::medium, 1.0);
    return animation;
}

const MotionAnimation& MotionSpring::bouncy()
{
    static const MotionAnimation animation = MotionAnimation::spring(0.44, 0.58);
    return animation;
}

const MotionAnimation& MotionSpring::snappyVivid()
{
    static const MotionAnimation animation = MotionAnimation::spring(0.275, 0.75);
    return animation;
}

const MotionAnimation& MotionSpring::smoothVivid()
{
    static const MotionAnimation animation = MotionAnimation::spring(0.425, 0.95);
    return animation;
}

const MotionAnimation& MotionSpring::bouncyVivid()
{
    static const MotionAnimation animation = MotionAnimation::spring(0.55, 0.53);
    return animation;
}

const MotionAnimation& MotionFade::instant()
{
    static const MotionAnimation animation = MotionAnimation::linear(instantDuration);
    return animation;
}

const MotionAnimation& MotionFade::easeIn()
{
    static const MotionAnimation animation = MotionAnimation::easeIn(0.34);
    return animation;
}

const MotionAnimation& MotionFade::easeOut()
{
    static const MotionAnimation animation = MotionAnimation::easeOut(0.22);
    return animation;
}

const MotionAnimation& MotionFade::easeIn(bool reduceMotion, MotionPreference level)
{
    return suppressed(reduceMotion, level) ? instant() : easeIn();
}

const MotionAnimation& MotionFade::easeOut(bool reduceMotion, MotionPreference level)
{
    return suppressed(reduceMotion, level) ? instant() : easeOut();
}

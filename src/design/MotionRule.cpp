#include "design/MotionRule.h"

#include "design/MotionContextProvider.h"
#include "platform/ReduceMotion.h"

bool MotionRule::allowsMotion(bool reduceMotion, MotionPreference level)
{
    return !reduceMotion && level != MotionPreference::Calm;
}

MotionAnimation MotionRule::animation(const MotionAnimation& standard, const std::optional<MotionAnimation>& vivid,
                                      bool reduceMotion, MotionPreference level)
{
    if (!allowsMotion(reduceMotion, level))
        return MotionFade::instant();
    if (level == MotionPreference::Vivid && vivid)
        return *vivid;
    return standard;
}

MotionAnimation MotionRule::animation(const MotionAnimation& standard, const std::optional<MotionAnimation>& vivid,
                                      const MotionContext& context)
{
    return animation(standard, vivid, context.reduceMotion, context.preference);
}

MotionAnimation MotionRule::animation(const MotionAnimation& standard, const std::optional<MotionAnimation>& vivid)
{
    return animation(standard, vivid, ReduceMotion::isEnabled(), currentMotionPreference());
}

MotionAnimation MotionRule::defaultSpring()
{
    return animation(MotionSpring::snappy(), MotionSpring::snappyVivid());
}

MotionAnimation MotionRule::springUnlessCalm(bool reduceMotion, const QString& rawPreference)
{
    return springUnlessCalm(MotionSpring::snappy(), reduceMotion, rawPreference);
}

MotionAnimation MotionRule::springUnlessCalm(const MotionAnimation& spring, bool reduceMotion, const QString& rawPreference)
{
    if (reduceMotion || rawPreference == QLatin1String("calm"))
        return reducedMotionFallbackAnimation();
    return spring;
}

MotionAnimation MotionRule::springUnlessCalm()
{
    return springUnlessCalm(MotionSpring::snappy());
}

MotionAnimation MotionRule::springUnlessCalm(const MotionAnimation& spring)
{
    const MotionContextProvider& motion = MotionContextProvider::shared();
    return springUnlessCalm(spring, motion.reduceMotion(), motion.rawPreference());
}

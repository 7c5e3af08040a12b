#pragma once

#include "design/MotionAnimation.h"
#include "design/MotionContext.h"

#include <QString>

#include <optional>

// The one rule that turns the motion level and the reduce-motion flag into an animation: under
// reduce motion or the calm level a state change cross-fades with MotionFade::instant and
// decorative motion does not run; under vivid the caller's vivid variant applies where it has one.
namespace MotionRule {
// True exactly when the level is not calm and reduce motion is off.
bool allowsMotion(bool reduceMotion, MotionPreference level);
// The rule with both inputs given.
MotionAnimation animation(const MotionAnimation& standard, const std::optional<MotionAnimation>& vivid,
                          bool reduceMotion, MotionPreference level);
MotionAnimation animation(const MotionAnimation& standard, const std::optional<MotionAnimation>& vivid,
                          const MotionContext& context);
// The rule with reduce motion from ReduceMotion::isEnabled() and the level read now.
MotionAnimation animation(const MotionAnimation& standard, const std::optional<MotionAnimation>& vivid = {});
// The snappy spring (vivid variant under vivid) through the rule, inputs read now.
MotionAnimation defaultSpring();
// The main window frame's own rule, read from the stored text of the level: the linear 0.08 s
// fade under reduce motion or exactly "calm", otherwise the spring (0.22, 0.8), whatever else is stored.
MotionAnimation springUnlessCalm(bool reduceMotion, const QString& rawPreference);
// The same rule with another spring (the first-run wizard's step changes take MotionSpring::smooth).
MotionAnimation springUnlessCalm(const MotionAnimation& spring, bool reduceMotion, const QString& rawPreference);
// The same with both inputs read now from the shared motion context.
MotionAnimation springUnlessCalm();
MotionAnimation springUnlessCalm(const MotionAnimation& spring);
} // namespace MotionRule

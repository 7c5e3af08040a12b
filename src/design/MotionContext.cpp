#include "design/MotionContext.h"

#include "design/MotionRule.h"

bool MotionContext::allowsMotion() const
{
    return MotionRule::allowsMotion(reduceMotion, preference);
}

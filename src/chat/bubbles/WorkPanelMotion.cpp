#include "chat/bubbles/WorkPanelMotion.h"

#include "design/EntranceTransition.h"
#include "design/MotionContextProvider.h"

namespace WorkPanelMotion {

MotionAnimation disclosure(const MotionContext& context)
{
    if (context.reduceMotion || context.preference == MotionPreference::Calm)
        return MotionAnimation::linear(0.08);
    if (context.preference == MotionPreference::Vivid)
        return MotionAnimation::spring(0.275, 0.75);
    return MotionAnimation::spring(0.22, 0.8);
}

MotionAnimation handoffBeat(const MotionContext& context)
{
    if (context.reduceMotion || context.preference == MotionPreference::Calm)
        return MotionAnimation::linear(0.08);
    return MotionAnimation::easeIn(0.34);
}

double appearDuration(const MotionContext& context)
{
    return context.reduceMotion || context.preference == MotionPreference::Calm ? 0.08 : 0.12;
}

MotionContext currentContext()
{
    return MotionContextProvider::shared().context();
}

void fadeIn(QWidget* widget, const MotionAnimation& animation)
{
    EntranceTransition::play(widget, animation);
}

} // namespace WorkPanelMotion

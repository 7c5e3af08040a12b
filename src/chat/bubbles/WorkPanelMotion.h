#pragma once

#include "design/MotionAnimation.h"
#include "design/MotionContext.h"

class QWidget;

// The motions of the tool work panel: its disclosures, the hand-off beat and the fade of newly
// shown content.
namespace WorkPanelMotion {

// Every open or close of the panel: linear 0.08 s when suppressed, spring (0.275, 0.75) when
// vivid, else spring (0.22, 0.8).
MotionAnimation disclosure(const MotionContext& context);
// The beat of a hand-off to a new running tool: ease-in 0.34 s, linear 0.08 s when suppressed.
MotionAnimation handoffBeat(const MotionContext& context);
// The appear motion's fade: 0.08 s when suppressed, else 0.12 s.
double appearDuration(const MotionContext& context);

// The application's context now.
MotionContext currentContext();

// Fades `widget` in over the animation's running time (an opacity transition).
void fadeIn(QWidget* widget, const MotionAnimation& animation);

} // namespace WorkPanelMotion

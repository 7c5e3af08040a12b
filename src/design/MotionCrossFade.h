#pragma once

class MotionAnimation;
class QVariantAnimation;
class QWidget;

// Replaces a widget by another in the same place with a cross-fade: the leaving widget, already
// out of its layout, stays where it was above the entering one and fades out while the entering
// one fades in, both on the one animation given (a spring runs on its own curve, so a damped
// spring eases the fade in without overshooting). The leaving widget takes no input meanwhile
// and is deleted at the end; without a leaving widget or a duration, nothing fades.
namespace MotionCrossFade {
// The running animation (owned by the leaving widget), or null when nothing fades.
QVariantAnimation* play(QWidget* leaving, QWidget* entering, const MotionAnimation& motion);
} // namespace MotionCrossFade

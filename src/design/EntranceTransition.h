#pragma once

class MotionAnimation;
class QWidget;

// Brings a widget that just came into view in with a fade and, when `rise` is above 0, a move
// up from that far below its place. The widget is drawn directly again once it is in place.
namespace EntranceTransition {
void play(QWidget* target, const MotionAnimation& motion, double rise = 0);
// Fades a shown widget out, then hides it; hides it at once for a motion without duration.
void playExit(QWidget* target, const MotionAnimation& motion);
}

#pragma once

#include "design/KavoTheme.h"

#include <QColor>
#include <QEasingCurve>
#include <QRectF>
#include <QSizeF>

// The composer glow's states and the numbers behind them.
namespace ComposerAura {

enum class State { idle, working, attention };

// Derived for the main chat: attention while the local model server has stalled or the
// interrupted-reply strip shows, working while a reply streams, otherwise idle.
State stateFor(bool modelServerStalled, bool interruptedStripVisible, const QString& sendButtonState);

QColor color(State state, const KavoTheme& theme);
double centerOpacity(State state);
double heightFactor(State state);

// The glow's ellipse inside a measured area (the content plus 60 points on each side).
QRectF glowEllipse(const QSizeF& area, State state);

struct Transition
{
    int durationMs;
    QEasingCurve curve;
};
// 0.6 s ease-in-out; 0.08 s linear under reduce motion or the calm preference.
Transition transition(bool reduceMotion, const QString& rawMotionPreference);

constexpr int kHorizontalOverflow = 60;

} // namespace ComposerAura

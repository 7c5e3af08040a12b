#include "chat/composer/ComposerAura.h"

#include <algorithm>

namespace ComposerAura {

State stateFor(bool modelServerStalled, bool interruptedStripVisible, const QString& sendButtonState)
{
    if (modelServerStalled || interruptedStripVisible)
        return State::attention;
    if (sendButtonState == QLatin1String("stop"))
        return State::working;
    return State::idle;
}

QColor color(State state, const KavoTheme& theme)
{
    switch (state) {
    case State::idle:
        return theme.ink.secondary;
    case State::working:
        return theme.accent.base;
    case State::attention:
        return theme.status.warn;
    }
    return theme.ink.secondary;
}

double centerOpacity(State state)
{
    switch (state) {
    case State::idle:
        return 0.05;
    case State::working:
        return 0.2;
    case State::attention:
        return 0.22;
    }
    return 0.05;
}

double heightFactor(State state)
{
    switch (state) {
    case State::idle:
        return 1.9;
    case State::working:
        return 2.6;
    case State::attention:
        return 2.4;
    }
    return 1.9;
}

QRectF glowEllipse(const QSizeF& area, State state)
{
    const qreal diameter = std::max<qreal>(1, area.width());
    const qreal height = std::max<qreal>(1, area.height() * heightFactor(state));
    return QRectF((area.width() - diameter) / 2, (area.height() - height) / 2, diameter, height);
}

Transition transition(bool reduceMotion, const QString& rawMotionPreference)
{
    if (reduceMotion || rawMotionPreference == QLatin1String("calm"))
        return {80, QEasingCurve(QEasingCurve::Linear)};
    return {600, QEasingCurve(QEasingCurve::InOutCubic)};
}

} // namespace ComposerAura

#pragma once

#include <QColor>

// The same colour with its alpha replaced.
inline QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// The same colour with its alpha scaled (an opacity applied on top of the colour's own).
inline QColor withScaledAlpha(QColor color, qreal factor)
{
    color.setAlphaF(float(color.alphaF() * factor));
    return color;
}

// The colour `t` of the way from `from` to `to`, alpha included (t outside 0…1 is clamped, so a
// spring's overshoot never leaves the two colours).
inline QColor mixedColor(const QColor& from, const QColor& to, qreal t)
{
    const float f = float(t < 0 ? 0 : (t > 1 ? 1 : t));
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * f, from.greenF() + (to.greenF() - from.greenF()) * f,
                            from.blueF() + (to.blueF() - from.blueF()) * f, from.alphaF() + (to.alphaF() - from.alphaF()) * f);
}

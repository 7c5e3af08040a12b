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

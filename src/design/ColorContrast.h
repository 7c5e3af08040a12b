#pragma once

#include <QColor>

// Contrast as the web's accessibility guidelines measure it: relative luminance of an opaque
// sRGB colour, and the ratio (lighter + 0.05) / (darker + 0.05), from 1 to 21. Text needs 4.5:1,
// large text and glyphs 3:1.
namespace ColorContrast {
double relativeLuminance(const QColor& color);
double ratio(const QColor& a, const QColor& b);
// `color` laid over the opaque `background` by its alpha.
QColor over(const QColor& color, const QColor& background);
// `color` (opaque) moved towards black or white, whichever `background` is further from, just far
// enough to reach `minimum` against it.
QColor readableOn(const QColor& color, const QColor& background, double minimum);
constexpr double kBodyText = 4.5;
constexpr double kLargeTextAndGlyphs = 3.0;
} // namespace ColorContrast

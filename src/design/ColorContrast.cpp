#include "design/ColorContrast.h"

#include <algorithm>
#include <cmath>

namespace {
double linearChannel(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}
} // namespace

double ColorContrast::relativeLuminance(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return 0.2126 * linearChannel(rgb.redF()) + 0.7152 * linearChannel(rgb.greenF()) + 0.0722 * linearChannel(rgb.blueF());
}

double ColorContrast::ratio(const QColor& a, const QColor& b)
{
    const double first = relativeLuminance(a);
    const double second = relativeLuminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

QColor ColorContrast::over(const QColor& color, const QColor& background)
{
    const QColor top = color.toRgb();
    const QColor under = background.toRgb();
    const double alpha = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * alpha + under.redF() * (1 - alpha)),
                            float(top.greenF() * alpha + under.greenF() * (1 - alpha)),
                            float(top.blueF() * alpha + under.blueF() * (1 - alpha)));
}

QColor ColorContrast::readableOn(const QColor& color, const QColor& background, double minimum)
{
    const QColor start = color.toRgb();
    const QColor end = ratio(Qt::black, background) > ratio(Qt::white, background) ? QColor(Qt::black) : QColor(Qt::white);
    for (int step = 0; step <= 20; ++step) {
        const double t = step / 20.0;
        const QColor candidate = QColor::fromRgbF(float(start.redF() + (end.redF() - start.redF()) * t),
                                                  float(start.greenF() + (end.greenF() - start.greenF()) * t),
                                                  float(start.blueF() + (end.blueF() - start.blueF()) * t));
        if (ratio(candidate, background) >= minimum)
            return candidate;
    }
    return end;
}

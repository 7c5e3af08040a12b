#pragma once

#include "design/ColorContrast.h"

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include <algorithm>

// How well a control's focus mark stands out: its grab with the focus against its grab without,
// pixel by pixel in a band along each of its four edges (the middle half of each, clear of the
// corners). Each edge counts its strongest change; the result is the weakest edge's, so a mark
// that shows on one side only, or nowhere, scores low. 1 when nothing changed. A grab's clear
// pixels are seen over the window's colour, as on screen.
inline double focusMarkContrast(const QImage& focused, const QImage& unfocused, int band = 5)
{
    if (focused.size() != unfocused.size() || focused.isNull())
        return 1.0;
    const auto onWindow = [](const QImage& grab) {
        QImage flat(grab.size(), QImage::Format_ARGB32);
        flat.setDevicePixelRatio(grab.devicePixelRatio());
        flat.fill(QGuiApplication::palette().color(QPalette::Window));
        QPainter painter(&flat);
        painter.drawImage(QPoint(0, 0), grab);
        return flat;
    };
    const QImage a = onWindow(focused);
    const QImage b = onWindow(unfocused);
    const int width = a.width();
    const int height = a.height();
    const int depth = std::max(1, int(band * a.devicePixelRatio()));
    const auto strongest = [&](int left, int top, int right, int bottom) {
        double best = 1.0;
        for (int y = std::max(0, top); y < std::min(height, bottom); ++y) {
            for (int x = std::max(0, left); x < std::min(width, right); ++x) {
                if (a.pixel(x, y) != b.pixel(x, y))
                    best = std::max(best, ColorContrast::ratio(a.pixelColor(x, y), b.pixelColor(x, y)));
            }
        }
        return best;
    };
    const double top = strongest(width / 4, 0, width * 3 / 4, depth);
    const double bottom = strongest(width / 4, height - depth, width * 3 / 4, height);
    const double left = strongest(0, height / 4, depth, height * 3 / 4);
    const double right = strongest(width - depth, height / 4, width, height * 3 / 4);
    return std::min({top, bottom, left, right});
}

#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>

class QWidget;

// The type scale and colours the tool activity views share, read from the application font and
// the theme in force.
namespace ToolViewStyle {

QFont body(bool semibold = false);
QFont callout();
QFont subheadline(bool semibold = false);
QFont caption(bool semibold = false);
QFont caption2(bool semibold = false);
QFont monospaced(qreal pointSize);

struct Colors
{
    bool dark = false;
    QColor primary;
    QColor secondary;
    QColor tertiary;
    QColor accent;
    QColor red;
    QColor controlBackground;
    QColor regularMaterial;
    QColor link;
};

Colors colors();

// "chevron.right", turned by 90 degrees while `open`.
QPixmap chevron(const QColor& color, int pixelSize, bool open, qreal devicePixelRatio = 1.0);

} // namespace ToolViewStyle

#include "chat/bubbles/ToolViewStyle.h"

#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/SymbolIcon.h"
#include "design/ThemeController.h"

#include <QApplication>
#include <QPalette>
#include <QTransform>
#include <QWidget>

namespace ToolViewStyle {
namespace {

QFont sized(qreal delta, bool semibold)
{
    QFont font = QApplication::font();
    const qreal base = font.pointSizeF() > 0 ? font.pointSizeF() : 10;
    font.setPointSizeF(std::max<qreal>(7, base + delta));
    if (semibold)
        font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

QFont body(bool semibold)
{
    return sized(0, semibold);
}

QFont callout()
{
    return sized(-0.5, false);
}

QFont subheadline(bool semibold)
{
    return sized(-0.5, semibold);
}

QFont caption(bool semibold)
{
    return sized(-1, semibold);
}

QFont caption2(bool semibold)
{
    return sized(-1.5, semibold);
}

QFont monospaced(qreal pointSize)
{
    QFont font = KavoFonts::monospaced();
    const qreal base = QApplication::font().pointSizeF() > 0 ? QApplication::font().pointSizeF() : 10;
    // Sizes are given on the 13-point body scale; follow the desktop's body size.
    font.setPointSizeF(std::max<qreal>(7, pointSize * base / 13.0));
    return font;
}

Colors colors()
{
    const KavoTheme theme = ThemeController::currentTheme();
    const ThemeController* controller = ThemeController::current();
    const KavoAppearance appearance = controller ? controller->appearance() : KavoAppearance::Light;
    Colors result;
    result.dark = appearance == KavoAppearance::Dark;
    result.primary = theme.ink.primary;
    result.secondary = theme.ink.secondary;
    result.tertiary = theme.ink.secondary;
    result.tertiary.setAlphaF(float(result.tertiary.alphaF() * 0.6));
    result.accent = theme.accent.base;
    result.red = KavoSystemColors::red(appearance);
    result.controlBackground = KavoSystemColors::controlBackground(appearance);
    result.regularMaterial = theme.surface.panel;
    result.regularMaterial.setAlphaF(0.92f);
    result.link = KavoSystemColors::blue(appearance);
    return result;
}

QPixmap chevron(const QColor& color, int pixelSize, bool open, qreal devicePixelRatio)
{
    QPixmap glyph = SymbolIcon::pixmap(QStringLiteral("chevron.right"), color, pixelSize, devicePixelRatio);
    if (!open)
        return glyph;
    QPixmap turned = glyph.transformed(QTransform().rotate(90), Qt::SmoothTransformation);
    turned.setDevicePixelRatio(glyph.devicePixelRatio());
    return turned;
}

} // namespace ToolViewStyle

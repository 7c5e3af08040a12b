#include "design/ApplicationPalette.h"

#include "design/ColorContrast.h"
#include "design/ReadableIndicatorStyle.h"

#include <QApplication>
#include <QGuiApplication>

#include <optional>

namespace {
std::optional<QPalette>& capturedDesktopPalette()
{
    static std::optional<QPalette> palette;
    return palette;
}

// Label colours are translucent over the window; the palette wants them opaque.
QColor overWindow(const QColor& ink, const QColor& window)
{
    return ColorContrast::over(ink, window);
}

// A desktop selection whose text does not read on it (Qt's own light blue with white) takes the
// accent, which does; hint texts (placeholders, shortcut keys) are deepened until they read on the
// window and on fields.
QPalette withReadableSelection(QPalette palette, const QColor& accent)
{
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        QColor hint = palette.color(group, QPalette::PlaceholderText);
        for (QPalette::ColorRole ground : {QPalette::Window, QPalette::Base})
            hint = ColorContrast::readableOn(ColorContrast::over(hint, palette.color(group, ground)), palette.color(group, ground), 5.0);
        palette.setColor(group, QPalette::PlaceholderText, hint);
    }
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        if (ColorContrast::ratio(palette.color(group, QPalette::Highlight), palette.color(group, QPalette::HighlightedText))
            >= ColorContrast::kBodyText)
            continue;
        palette.setColor(group, QPalette::Highlight, accent);
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    return palette;
}

QPalette paletteOfSystemColours(KavoAppearance appearance, const QColor& accent)
{
    using namespace KavoSystemColors;
    const bool dark = appearance == KavoAppearance::Dark;
    const QColor window = windowBackground(appearance);
    const QColor base = controlBackground(appearance);
    const QColor text = overWindow(primaryLabel(appearance), window);
    const QColor secondaryText = overWindow(secondaryLabel(appearance), window);
    const QColor button = dark ? window.lighter(125) : window.lighter(104);

    QPalette palette(button, window);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, dark ? base.lighter(130) : window);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, button);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, red(appearance));
    palette.setColor(QPalette::ToolTipBase, dark ? window.lighter(140) : QColor(255, 255, 225));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, secondaryText);
    palette.setColor(QPalette::Highlight, accent);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, accent.lighter(dark ? 140 : 100));
    palette.setColor(QPalette::LinkVisited, accent.lighter(dark ? 120 : 80));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, secondaryText);
    palette.setColor(QPalette::Disabled, QPalette::Base, window);
    // A disabled button lies flat on the window, so it does not look pressable.
    palette.setColor(QPalette::Disabled, QPalette::Button, window);
    return palette;
}
} // namespace

QPalette ApplicationPalette::desktopPalette()
{
    if (const std::optional<QPalette>& captured = capturedDesktopPalette())
        return *captured;
    return QGuiApplication::palette();
}

KavoAppearance ApplicationPalette::appearanceOf(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness()
        ? KavoAppearance::Dark
        : KavoAppearance::Light;
}

QPalette ApplicationPalette::forAppearance(KavoAppearance appearance, const QColor& accent)
{
    const QPalette desktop = desktopPalette();
    if (appearanceOf(desktop) == appearance)
        return withReadableSelection(desktop, accent);
    return withReadableSelection(paletteOfSystemColours(appearance, accent), accent);
}

void ApplicationPalette::apply(KavoAppearance appearance, const QColor& accent)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    if (!capturedDesktopPalette())
        capturedDesktopPalette() = QGuiApplication::palette();
    ReadableIndicatorStyle::install();
    const QPalette wanted = forAppearance(appearance, accent);
    if (wanted == QGuiApplication::palette())
        return;
    QApplication::setPalette(wanted);
}

void ApplicationPalette::restore()
{
    if (!capturedDesktopPalette() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    if (QGuiApplication::palette() != *capturedDesktopPalette())
        QApplication::setPalette(*capturedDesktopPalette());
}

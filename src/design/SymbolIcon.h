#pragma once

#include "design/KavoTheme.h"

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

#include <optional>

// Icons named by symbol ("tray.fill", "terminal", "xmark"): the bundled SVG
// ":/icons/<symbol>.svg" when there is one, else a freedesktop theme icon of the same meaning.
// Bundled glyphs are drawn in the theme's text colour at the time they are drawn; the tinted
// forms recolour them for good. Results are cached; use from the GUI thread.
class SymbolIcon
{
public:
    static QIcon icon(const QString& symbolName);
    // The colour `icon` draws in now: the theme's primary text, or the highlight's text for a
    // selected row.
    static QColor themeInk(QIcon::Mode mode = QIcon::Normal);
    // The glyph recoloured to `color` (bundled SVGs only; theme icons come back as they are).
    static QIcon tinted(const QString& symbolName, const QColor& color);
    // Tinted with the ink colour that reads on the appearance's background (the theme's own when
    // it is the appearance in force).
    static QIcon forAppearance(const QString& symbolName, KavoAppearance appearance);
    static QPixmap pixmap(const QString& symbolName, const QColor& color, int size, qreal devicePixelRatio = 1.0);

    static bool hasBundledSymbol(const QString& symbolName);
    // The freedesktop icon name used when no SVG is bundled, empty when none is mapped.
    static QString themeIconName(const QString& symbolName);
};

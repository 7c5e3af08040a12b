#pragma once

#include "design/KavoTheme.h"

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// Icons named by symbol ("tray.fill", "terminal", "xmark"): the bundled SVG
// ":/icons/<symbol>.svg" when there is one, else a freedesktop theme icon of the same meaning.
// Bundled glyphs are drawn in one dark grey; the tinted forms recolour them. Results are
// cached; use from the GUI thread.
class SymbolIcon
{
public:
    static QIcon icon(const QString& symbolName);
    // The glyph recoloured to `color` (bundled SVGs only; theme icons come back as they are).
    static QIcon tinted(const QString& symbolName, const QColor& color);
    // Tinted with the ink colour that reads on the appearance's background.
    static QIcon forAppearance(const QString& symbolName, KavoAppearance appearance);
    static QPixmap pixmap(const QString& symbolName, const QColor& color, int size, qreal devicePixelRatio = 1.0);

    static bool hasBundledSymbol(const QString& symbolName);
    // The freedesktop icon name used when no SVG is bundled, empty when none is mapped.
    static QString themeIconName(const QString& symbolName);
};

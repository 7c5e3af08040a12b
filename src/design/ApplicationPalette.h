#pragma once

#include "design/KavoTheme.h"

#include <QColor>
#include <QPalette>

// Qt's standard widgets (forms, lists, fields, menus) draw with the application palette, while
// Kavo's appearance can differ from the desktop's (a forced theme, or a portal answer the
// platform palette does not follow). The palette follows the appearance in force.
namespace ApplicationPalette {

// The desktop's palette where it already has `appearance`, else one made of the system
// colours of `appearance`, with `accent` for selections and links.
QPalette forAppearance(KavoAppearance appearance, const QColor& accent);
void apply(KavoAppearance appearance, const QColor& accent);
// Puts the desktop's palette back.
void restore();
// The desktop's palette, as it was before Kavo first changed the application's.
QPalette desktopPalette();
KavoAppearance appearanceOf(const QPalette& palette);

} // namespace ApplicationPalette

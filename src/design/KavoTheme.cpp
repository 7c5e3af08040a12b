#include "design/KavoTheme.h"

KavoTheme KavoTheme::defaultTheme()
{
    KavoTheme theme;
    theme.usesSurfaceTokens = false;
    theme.surface.canvas = QColor(0xF6, 0xF4, 0xEF);
    theme.status.ok = QColor(0x2E, 0x9E, 0x5B);
    theme.status.info = QColor(0x2F, 0x6F, 0xD6);
    theme.status.warn = QColor(0xD9, 0x8A, 0x1C);
    theme.status.block = QColor(0xD2, 0x3F, 0x3F);
    return theme;
}

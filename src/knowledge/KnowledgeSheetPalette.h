#pragma once

#include "design/KavoTheme.h"

#include <QPalette>
#include <QWidget>

// The explorer sheets draw on the theme's surfaces and inks (in both appearances), whatever
// the desktop's palette is; their children inherit it.
inline void applyKnowledgeSheetPalette(QWidget* sheet, const KavoTheme& theme)
{
    QPalette palette = sheet->palette();
    palette.setColor(QPalette::Window, theme.surface.canvas);
    palette.setColor(QPalette::WindowText, theme.ink.primary);
    palette.setColor(QPalette::Base, theme.surface.raised);
    palette.setColor(QPalette::AlternateBase, theme.surface.panel);
    palette.setColor(QPalette::Text, theme.ink.primary);
    palette.setColor(QPalette::Button, theme.surface.raised);
    palette.setColor(QPalette::ButtonText, theme.ink.primary);
    palette.setColor(QPalette::PlaceholderText, theme.ink.secondary);
    palette.setColor(QPalette::Highlight, theme.accent.base);
    palette.setColor(QPalette::HighlightedText, theme.accent.onAccent);
    sheet->setPalette(palette);
    sheet->setAutoFillBackground(true);
}

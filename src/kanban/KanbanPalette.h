#pragma once

#include "design/KavoTheme.h"

#include <QColor>
#include <QString>

// The named colours of the board that the shared system palette does not carry.
namespace KanbanPalette {
QColor gray(KavoAppearance appearance);
QColor indigo(KavoAppearance appearance);
QColor yellow(KavoAppearance appearance);
// Red up to 1, orange for 2 and 3, blue for 4 and 5, gray from 6.
QColor priority(qint64 priority, KavoAppearance appearance);
// A capsule chip's style sheet: text colour and its fill.
QString chipStyleSheet(const QColor& text, const QColor& fill, int horizontalPadding = 5);
// Ink at the tertiary level.
QColor tertiary(const QColor& secondaryInk);
} // namespace KanbanPalette

#pragma once

#include <QColor>
#include <QMargins>
#include <QPixmap>

class QPainter;

// Copies a cached rounded background (a lane's, a card's face) to the painter at the origin.
// Where the picture's inside is one opaque colour, only its edges, which hold the antialiased
// corners and borders, are copied and the inside is filled: filling is a plain memory fill,
// while copying blends every pixel of a tall picture. `edges` are the widths, in logical pixels,
// that hold everything but `inside`.
void drawKanbanRoundedPicture(QPainter& painter, const QPixmap& picture, const QColor& inside, const QMargins& edges);

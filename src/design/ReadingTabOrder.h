#pragma once

#include <QList>

class QWidget;

// Tab in reading order across the parts of a window laid out side by side, whatever order their
// controls were made in: part after part as `parts` lists them, and inside a part line by line
// from the top, each line from the left; a scroll area is read as one place of its line, the
// controls in its view together, in their own order, wherever it has scrolled them (out of view
// too). Controls of the window outside the parts keep their place in Qt's order, the parts'
// controls coming together where the first of them stood.
namespace ReadingTabOrder {
// The controls Tab stops on in `window`, in that order.
QList<QWidget*> stops(QWidget* window, const QList<QWidget*>& parts);
// Moves the focus from the focused control to the next (or previous) stop, round the window.
// False, with the focus unmoved, when the focus is outside the parts or nothing else takes it.
bool moveFocus(QWidget* window, const QList<QWidget*>& parts, bool next);
} // namespace ReadingTabOrder

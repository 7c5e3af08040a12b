#pragma once

#include <QEvent>

class QWidget;

// How much of the main column's right edge an inspector floating over it covers, and how much of
// its top the floating conversation tab row covers. The modern canvas sets both on its main
// column; a view below that centres something on its own keeps it in the part left free, and bars
// at a view's top keep below the tab row. None is set elsewhere, so there nothing is covered.
namespace CanvasInspectorCover {
// The width of `view`'s right part that lies under the inspector (0 when none floats over it).
int coveredRight(const QWidget* view);
// Sets the covered width on `mainColumn` and, when it changed, sends changeEventType() to
// `mainColumn` and every widget below it.
void set(QWidget* mainColumn, int width);
// The height of `view`'s top part that lies under the tab row (0 when none shows over it).
int coveredTop(const QWidget* view);
// Sets the covered height on `mainColumn`; sends changeEventType() as set() does.
void setTop(QWidget* mainColumn, int height);
// The event type views that keep clear of the inspector or the tab row handle in event().
QEvent::Type changeEventType();
} // namespace CanvasInspectorCover

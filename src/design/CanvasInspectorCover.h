#pragma once

#include <QEvent>

class QWidget;

// How much of the main column's right edge an inspector floating over it covers. The modern
// canvas sets it on its main column; a view below that centres something on its own keeps it in
// the part left free. None is set elsewhere, so there nothing is covered.
namespace CanvasInspectorCover {
// The width of `view`'s right part that lies under the inspector (0 when none floats over it).
int coveredRight(const QWidget* view);
// Sets the covered width on `mainColumn` and, when it changed, sends changeEventType() to
// `mainColumn` and every widget below it.
void set(QWidget* mainColumn, int width);
// The event type views that keep clear of the inspector handle in event().
QEvent::Type changeEventType();
} // namespace CanvasInspectorCover

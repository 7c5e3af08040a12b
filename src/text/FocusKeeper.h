#pragma once

class QWidget;

// Widgets that keep the keyboard focus: a focus change that the user did not make with a click
// (Tab order, a widget taking focus on show) gives it straight back to them. The composer marks
// itself; read-only text views honour it.
namespace FocusKeeper {

void mark(QWidget* widget);
// True when `widget` or one of its ancestors is marked.
bool holds(const QWidget* widget);

} // namespace FocusKeeper

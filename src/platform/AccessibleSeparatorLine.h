#pragma once

// Lines drawn between parts of a window (a frame shaped as a horizontal or vertical line) heard
// as separators. Qt makes every plain frame an unnamed frame, which a screen reader lists with
// the windows: a sheet of shortcuts with a rule under each row reads as a heap of unnamed windows.
namespace AccessibleSeparatorLine {

// Installs the element for every line, once.
void install();

} // namespace AccessibleSeparatorLine

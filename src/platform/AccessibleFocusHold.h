#pragma once

// Work that swaps whole parts of a window (a mode switch) passes the keyboard focus from control
// to control on its way: the hidden page hands it to the next stop, the coming page to its first,
// then the page's own field claims it once it shows. Each move would be heard by a screen reader.
// While held, the focus moves Qt reports are kept back; once the work has settled (the focus
// still for a moment), the one control then holding the focus is reported, unless the focus
// ended where it started.
namespace AccessibleFocusHold {

enum class Report {
    // The control holding the focus at the end, unless the focus ended where it started.
    IfMoved,
    // The control holding the focus at the end (or the part of it that has the focus), even
    // where the focus started: a control taking the focus that tells of its part itself.
    Always,
};

// Holds the focus reports until the focus stops moving (a no-op while already held or while
// no screen reader listens).
void untilSettled(Report report = Report::IfMoved);
bool isHeld();

} // namespace AccessibleFocusHold

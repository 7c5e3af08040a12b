#pragma once

#include <QAccessible>

class QAccessibleEvent;

// What a screen reader is told of the focus. Qt reports moves of its own accord: a list whose
// current row changes while it lacks the keys (a refresh), a control set on a page not shown.
// Once installed, the rule holds for the whole application: a focus report is passed on only
// for the control holding the keyboard focus in the active window (or the popup the keys are
// in), and no focus or state report from a control that is not shown, nor one beneath a layer
// that covers it (platform/AccessibleCover.h), whose changes of name and description (a combo box's
// new item among them: the bridge tells it as a change of name) wait too.
// A control that takes the focus while it has no room on screen (no width, or inside a pane
// sliding in from nothing) is reported once it has some, or not at all.
// Nothing is told of the parts of a list, tree or table its element does not list (the viewport
// it draws its rows in, its scroll bars' holders): the view stands for them.
//
// Work that swaps whole parts of a window (a mode switch) passes the keyboard focus from control
// to control on its way: the hidden page hands it to the next stop, the coming page to its first,
// then the page's own field claims it once it shows. Each move would be heard by a screen reader.
// While held, the focus moves Qt reports are kept back; once the work has settled (the focus
// still for a moment), the one control then holding the focus is reported, unless the focus
// ended where it started and no other window had it meanwhile. Announcements made meanwhile
// (platform/AccessibleAnnouncement.h) are told after it, as a reader breaks off what it reads
// when the focus moves.
namespace AccessibleFocusHold {

// Turns the rule on (installed with the application-wide filters).
void install();

// Where the reports that pass go: the desktop's bridge by default (nullptr), or a test's ear, which
// hears what the bridge would. Returns the listener before.
QAccessible::UpdateHandler listenBeneath(QAccessible::UpdateHandler listener);

// Reports a change of a part that the control holding the keys drives without handing them over
// (the selected row of a list whose search field keeps the keys): the control holding the keys is
// heard first, where its focus is held, then the part.
void reportDriven(QAccessibleEvent* event);

enum class Report {
    // The control holding the focus at the end, unless the focus ended where it started without
    // another window having had it meanwhile.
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

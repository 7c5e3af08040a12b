#pragma once

class QAbstractScrollArea;

// Scrolls `scroll` so that a control inside it that takes the keyboard focus is in view, however
// the focus came: Tab from outside the area (the area's own Tab handling only sees moves that
// start inside it), arrow keys or a program's setFocus. `margin` is kept clear around the control
// for its focus ring. A scroll area with a content widget scrolls it as Qt does; any other area
// (a list that places its rows in its viewport itself) is moved by its scroll bars, its rows
// following them.
void keepFocusInView(QAbstractScrollArea* scroll, int margin = 12);

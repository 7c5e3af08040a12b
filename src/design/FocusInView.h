#pragma once

class QScrollArea;

// Scrolls `scroll` so that a control inside it that takes the keyboard focus is in view, however
// the focus came: Tab from outside the area (the area's own Tab handling only sees moves that
// start inside it), arrow keys or a program's setFocus. `margin` is kept clear around the control
// for its focus ring.
void keepFocusInView(QScrollArea* scroll, int margin = 12);

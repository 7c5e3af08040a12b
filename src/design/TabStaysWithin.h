#pragma once

class QWidget;

// Moves the keyboard focus to the next (or previous) control inside `scope` that Tab stops on,
// going round within it: for a layer that covers its whole window, whose Tab must never reach
// the controls out of sight beneath it. Call it from the layer's focusNextPrevChild; it hands the
// step to Qt (false) when the focus is not inside `scope`.
bool moveTabFocusWithin(QWidget* scope, bool next);

#pragma once

class QWidget;

// A control going grey with the keys on it (a Send pressed from the keyboard as its message
// leaves, a Clear that empties what it clears) hands them to `heir`, the field the user goes on
// with; Qt would pass them on to the next control in the window's chain, wherever that is.
namespace DisabledControlKeys {

void setEnabled(QWidget* control, bool enabled, QWidget* heir);

} // namespace DisabledControlKeys

#pragma once

class QAbstractButton;
class QWidget;

// A button disabled while its work runs keeps the keyboard near it. Qt hands the focus of a
// widget being disabled on to the window's next stop (often a search field far away); here it
// waits on `waiter` while the work runs and is the button's again when the button is enabled,
// unless the user moved it meanwhile. `waiter` is shown and takes the focus itself (a plain
// widget, a spinner: not a group box, which hands a focus of its own to its first control), and a
// screen reader hears it as the button at work (its role, its text, busy and unavailable), never as
// an indicator of its own, also when the keys come back to it from a window the work opened (a
// password question). Nothing stops on it by Tab.
namespace BusyButtonFocus {

void setBusy(QAbstractButton* button, bool busy, QWidget* waiter);

// The button itself keeps the keys while its work runs, where no part beside it could wait for
// them (a page's one button): a screen reader hears the focus stay on it, named by its title at
// work. Holding the keys as the work starts, it stays enabled (Qt would hand a disabled button's
// keys on) and looks unavailable (its style sheet reads the "kavoBusy" property), and its owner
// refuses its presses meanwhile; without the keys it is disabled.
void keepKeys(QAbstractButton* button, bool busy);

} // namespace BusyButtonFocus

#pragma once

class QAbstractButton;
class QWidget;

// A button disabled while its work runs keeps the keyboard near it. Qt hands the focus of a
// widget being disabled on to the window's next stop (often a search field far away); here it
// waits on `waiter` while the work runs and is the button's again when the button is enabled,
// unless the user moved it meanwhile. `waiter` is shown and takes the focus itself (a plain
// widget, a spinner: not a group box, which hands a focus of its own to its first control), and a
// screen reader hears it as the button at work (its role, its text, busy and unavailable), never as
// an indicator of its own. Nothing stops on it by Tab.
namespace BusyButtonFocus {

void setBusy(QAbstractButton* button, bool busy, QWidget* waiter);

} // namespace BusyButtonFocus

#pragma once

class QWidget;

// A list opened inside a popup (a combo box's) closes on Escape's shortcut check, before the key
// press itself is delivered; the press then goes to the popup under it, which closes too. Kept
// here, that press is not delivered to `popup`: one Escape closes only the innermost list.
namespace InnerPopupEscape {
void keepFor(QWidget* popup);
}

#pragma once

// Combo boxes heard by their label. Qt names a combo box by the item it shows on this desktop
// (its label only a relation), so a reader says "Kavo" for the light theme pack's picker; here
// its name is its own accessible name, else the label whose buddy it is, and only else the
// item it shows, which stays its value.
namespace AccessibleComboBox {

// Installs the element for every combo box, once.
void install();

} // namespace AccessibleComboBox

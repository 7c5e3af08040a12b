#pragma once

// Buttons heard once. Qt describes a button by its tooltip, and a button showing only a symbol is
// named by that same tooltip (by its owner or design/AccessibleNameFallback.h): a reader would say
// "Good response, Good response". Here a push or tool button (or one painted of its own) is
// described only by a text its name
// does not already say; otherwise it is heard and pressed as Qt's own button is (its role, checked,
// pressed and default states, its menu and its actions).
namespace AccessibleButton {

// Installs the element for every such button, once.
void install();

} // namespace AccessibleButton

#pragma once

// Tab bars heard by their own name. Qt names a tab bar by its current tab, so a reader hears the
// list of a document's views as "Summary", the tab it is on; here its name is its accessible
// name, and only without one the current tab's, as Qt has it. Its tabs are heard as Qt's are.
namespace AccessibleTabBar {

// Installs the element for every tab bar, once.
void install();

} // namespace AccessibleTabBar

#pragma once

class QWidget;

// Makes a widget and everything in it one accessibility element: assistive technology reads
// the widget's accessible name and description and does not walk into its parts.
namespace AccessibleGroup {
void combineChildren(QWidget* widget);
bool combinesChildren(const QWidget* widget);
// Shows a widget that only hands the focus on to its focus proxy as a plain holder that takes
// none: a screen reader hears the proxy take the focus, not an unnamed container first.
void handFocusToProxy(QWidget* widget);
}

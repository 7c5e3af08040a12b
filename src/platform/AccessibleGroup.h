#pragma once

class QWidget;

// Makes a widget and everything in it one accessibility element: assistive technology reads
// the widget's accessible name and description and does not walk into its parts.
namespace AccessibleGroup {
void combineChildren(QWidget* widget);
bool combinesChildren(const QWidget* widget);
}

#pragma once

#include <QString>

#include <functional>

class QWidget;

// Makes a widget and everything in it one accessibility element: assistive technology reads
// the widget's accessible name and description and does not walk into its parts.
namespace AccessibleGroup {
void combineChildren(QWidget* widget);
// The same, with `wholeText` as the text a screen reader reads in it (its text interface), for an
// element whose name holds only the start of what it shows. Asked each time a reader reads.
void combineChildren(QWidget* widget, std::function<QString()> wholeText);
// A line a running job rewrites (a setup's latest log line): one read-only text, named by its
// accessible name, holding `text`. A change is told with tellTextChanged, as a change of its text
// that a screen reader reads when asked, not as a new name spoken at every line.
void showAsChangingText(QWidget* widget, std::function<QString()> text);
void tellTextChanged(QWidget* widget, const QString& before);
bool combinesChildren(const QWidget* widget);
// Whether the widget is marked here (combined or a focus holder): its element is this mark's,
// whatever other rule would make one for a plain widget.
bool isMarked(const QWidget* widget);
// Shows a widget that only hands the focus on to its focus proxy as a plain holder that takes
// none: a screen reader hears the proxy take the focus, not an unnamed container first.
void handFocusToProxy(QWidget* widget);
}

#pragma once

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

// Plain, wrapped texts of the settings forms.
namespace PrefsFormText {

// Help text under a control: caption font, secondary ink.
QLabel* help(const QString& text, QWidget* parent);
// An explanation in the callout font, secondary ink.
QLabel* note(const QString& text, QWidget* parent);
// Lets the user select and copy the label's text.
QLabel* selectable(QLabel* label);
// A message line in the callout font and the given colour (hidden while empty).
QLabel* message(const QColor& color, QWidget* parent);
// Shows `text` in a message line, hiding it when there is none.
void setMessage(QLabel* label, const QString& text);

} // namespace PrefsFormText

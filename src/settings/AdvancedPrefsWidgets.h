#pragma once

#include <QColor>
#include <QString>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

// Small building blocks of the Advanced pane's grouped form.
namespace AdvancedPrefsWidgets {

// A titled section (no title: a plain box) with its column layout.
QGroupBox* section(const QString& title, QWidget* parent, QVBoxLayout** layout);
// A caption in the section's footer style.
QLabel* footer(const QString& text, QWidget* parent);
// A subsection heading in the headline font.
QLabel* headline(const QString& text, QWidget* parent);
// A caption in the given colour (secondary ink when invalid), shown as plain text.
QLabel* caption(const QString& text, QWidget* parent, const QColor& color = QColor());
// A caption that renders **bold** and `code` inline.
QLabel* markdownCaption(const QString& text, QWidget* parent);
QCheckBox* toggle(const QString& text, QWidget* parent);
QPushButton* button(const QString& text, QWidget* parent);
QWidget* divider(QWidget* parent);
QColor orange();
QColor red();
QColor blue();
QColor green();
QColor secondary();

} // namespace AdvancedPrefsWidgets

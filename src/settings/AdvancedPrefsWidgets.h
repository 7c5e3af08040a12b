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

// A box and the column layout that holds its rows.
template<typename Box> struct Column
{
    Box* box = nullptr;
    QVBoxLayout* layout = nullptr;
};

// A titled section (no title: a plain box) with its column layout.
Column<QGroupBox> section(const QString& title, QWidget* parent);
// A subsection of a section: its heading in the headline font, then its rows, at the
// section's margins.
Column<QWidget> subsection(const QString& title, QWidget* parent);
// A named column without margins that a list of rows is built into; added to `layout`.
QVBoxLayout* rowsColumn(const QString& objectName, QVBoxLayout* layout);
// A subsection heading in the headline font.
QLabel* headline(const QString& text, QWidget* parent);
// A caption in the given colour (secondary ink when invalid), shown as plain text.
QLabel* caption(const QString& text, QWidget* parent, const QColor& color = QColor());
// A caption that renders **bold** and `code` inline.
QLabel* markdownCaption(const QString& text, QWidget* parent);
// A caption (or one that renders **bold** and `code`) added to `layout`, in its widget.
QLabel* addCaption(QVBoxLayout* layout, const QString& text, const QColor& color = QColor());
QLabel* addMarkdownCaption(QVBoxLayout* layout, const QString& text);
// An empty caption added to `layout`, named, for a line the pane fills in.
QLabel* addCaptionLine(QVBoxLayout* layout, const QString& objectName = QString(), const QColor& color = QColor());
// A caption in the smaller font of a list row's details.
QLabel* rowCaption(const QString& text, QWidget* parent, const QColor& color = QColor());
// A list row's name: plain text in the monospaced font.
QLabel* monospacedName(const QString& text, QWidget* parent);
QCheckBox* toggle(const QString& text, QWidget* parent);
QPushButton* button(const QString& text, QWidget* parent);
QWidget* divider(QWidget* parent);
QColor orange();
QColor red();
QColor blue();
QColor green();
QColor secondary();

} // namespace AdvancedPrefsWidgets

#pragma once

#include "settings/LLMsPrefsPaneModel.h"

#include <QString>

class AccessibleAnnouncement;
class InlineSpinner;
class QAbstractButton;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

// Building blocks the Models pane's tabs and panels share.

// The fixed inks of the pane's texts: a text in one keeps it through theme changes by itself.
// `byCaller` leaves the colour to the caller's own theme pass (a text whose ink follows its state).
enum class LLMsInk { byCaller, primary, secondary, warning, ok };

// Keeps `label` in `ink`; returns it.
QLabel* llmsInked(QLabel* label, LLMsInk ink);

// Shows `checked` in `button` without it counting as a click or a toggle.
void llmsShowChecked(QAbstractButton* button, bool checked);

// Shows `text` in `label`, which is hidden while the text is empty.
void llmsShowText(QLabel* label, const QString& text);

// Wrapping plain text in the caption font, in `ink`.
QLabel* llmsPaneCaption(const QString& text, QWidget* parent, LLMsInk ink = LLMsInk::byCaller);
// A one-line note in the small caption font, in `ink`.
QLabel* llmsSmallNote(QWidget* parent, LLMsInk ink = LLMsInk::secondary);
// A heading in the bold callout font.
QLabel* llmsHeading(const QString& text, QWidget* parent);

// The layout of `widget` (null: one to nest) without margins: a column or a row of children
// `spacing` apart (-1: the style's spacing).
QVBoxLayout* llmsColumn(QWidget* widget, int spacing = -1);
QHBoxLayout* llmsRow(QWidget* widget, int spacing = -1);
// A spinner `side` points square.
InlineSpinner* llmsSpinner(QWidget* parent, int side = 14);

// A titled section of the pane's grouped form, its heading the first row; `helpTitle` non-empty
// adds the help button at the heading's end. Content goes into the returned box's layout (a QVBoxLayout, spacing 10).
QGroupBox* llmsPaneSection(const QString& title, QWidget* parent, const QString& helpTitle = QString(),
                           const QString& helpDetail = QString());
// A box titled by its frame, as the local engine's boxes are: content goes into its layout (a
// QVBoxLayout, margins 8).
QGroupBox* llmsFramedBox(const QString& title, QWidget* parent, int spacing = 8);
// The content layout of a section or a framed box.
QVBoxLayout* llmsSectionLayout(QGroupBox* section);

// A check the user starts: its button, the spinner beside it while the check runs, and the line
// with its result below.
struct LLMsCheckRow
{
    QPushButton* button = nullptr;
    InlineSpinner* spinner = nullptr;
    QLabel* result = nullptr;
    QString idleText;
    QString busyText;
    // Reads out the result a run ends with, where the focus is.
    AccessibleAnnouncement* announcement = nullptr;
};
// Adds a check's rows to `rows`: its button reads `idleText`, and `busyText` while it runs.
LLMsCheckRow llmsAddCheckRow(QVBoxLayout* rows, QWidget* parent, const QString& idleText, const QString& busyText);
// Shows the check running or not, and its result (hidden while empty).
void llmsShowCheck(const LLMsCheckRow& check, bool busy, const QString& result);

// Each click of `button` runs one of the model's operations.
void llmsRunOnClick(QPushButton* button, LLMsPrefsPaneModel* model, LLMsPrefsPaneModel::Operation operation);

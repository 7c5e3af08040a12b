#pragma once

#include "settings/LLMsPrefsPaneModel.h"

#include <QString>

class QGroupBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

// Building blocks the Models pane's tabs and panels share.

// Wrapping plain text in the caption font; its colour is set by the caller's theme pass.
QLabel* llmsPaneCaption(const QString& text, QWidget* parent);

// A titled section of the pane's grouped form, its heading the first row; `helpTitle` non-empty
// adds the help button at the heading's end. Content goes into the returned box's layout (a QVBoxLayout, spacing 10).
QGroupBox* llmsPaneSection(const QString& title, QWidget* parent, const QString& helpTitle = QString(),
                           const QString& helpDetail = QString());
QVBoxLayout* llmsSectionLayout(QGroupBox* section);

// Each click of `button` runs one of the model's operations.
void llmsRunOnClick(QPushButton* button, LLMsPrefsPaneModel* model, LLMsPrefsPaneModel::Operation operation);

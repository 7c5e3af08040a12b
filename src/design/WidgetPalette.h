#pragma once

#include <QColor>
#include <QPalette>

class QWidget;

// One role of the widget's own palette set to `color`.
void setPaletteColor(QWidget* widget, QPalette::ColorRole role, const QColor& color);

// The colour a widget draws its text with, whatever kind of widget it is (labels use
// WindowText, inputs Text, buttons ButtonText).
void setTextColor(QWidget* widget, const QColor& color);

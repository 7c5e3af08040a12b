#pragma once

#include <QFont>

class QWidget;

// Figures that change in place (percentages, rates, times) keep their width when every digit
// has the same advance. Qt 6.4 cannot switch a font's tabular-figures feature on, so a font
// whose digits differ in width is replaced by the same size and weight in an installed family
// whose digits do not.
namespace TabularDigits {

// Whether '0' to '9' all advance by the same width in `font`.
bool hasEqualDigitAdvances(const QFont& font);

// `font` itself when its digits already share one width, else the first of the desktop's sans
// serif, DejaVu Sans, Noto Sans, Liberation Sans and the fixed-pitch font whose digits do.
QFont font(const QFont& font);

// Gives `widget` the tabular-digit form of its own font.
void apply(QWidget* widget);

} // namespace TabularDigits

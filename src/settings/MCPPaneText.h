#pragma once

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

// Plain-text labels in the text styles and colours of the connected-tools screens (the pane,
// its sheets, the workflow updates and the X account section).
namespace MCPPaneText {

enum class Style { Body, BodyMedium, Headline, Subheadline, SubheadlineSemibold, Caption, CaptionSemibold, Caption2,
                   Caption2Mono, Title3 };

// In `color` when given, else the palette's text colour.
QLabel* label(const QString& text, Style style, QWidget* parent, const QColor& color = QColor());
// Restyles an existing label's colour.
void setColor(QLabel* label, const QColor& color);

QColor orange();
QColor red();
QColor green();
QColor secondary();
QColor tertiary();
QColor primary();

} // namespace MCPPaneText

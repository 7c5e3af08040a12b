#pragma once

#include <QColor>
#include <QString>

#include <optional>

class QFont;
class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

// Parts the plug-in panes and their review and runtime sheets share.

// Plain text that wraps, in `font`, in `color` when one is given.
QLabel* pluginSheetText(const QString& text, const QFont& font, QWidget* parent,
                        std::optional<QColor> color = std::nullopt);
// The same on one line.
QLabel* pluginSheetLine(const QString& text, const QFont& font, QWidget* parent,
                        std::optional<QColor> color = std::nullopt);
// "Enabled", "Needs review" or "Disabled" for a plug-in's effective status.
QString pluginStatusLabel(const QString& effectiveStatus);
// A one-point line between a sheet's parts, in the theme's separator colour.
QFrame* pluginSheetDivider(QWidget* parent);
// A sheet's title row: `title` in bold above `subtitle`, and `button` at the top on the right.
QHBoxLayout* pluginSheetHeader(const QString& title, QLabel* subtitle, QPushButton* button, QWidget* sheet);

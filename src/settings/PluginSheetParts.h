#pragma once

#include <QColor>
#include <QMargins>
#include <QString>

#include <optional>

class QFont;
class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

// Parts the plug-in panes and their review and runtime sheets share.

// Plain text that wraps, in `font`, in `color` when one is given.
QLabel* pluginSheetText(const QString& text, const QFont& font, QWidget* parent,
                        std::optional<QColor> color = std::nullopt);
// The same on one line.
QLabel* pluginSheetLine(const QString& text, const QFont& font, QWidget* parent,
                        std::optional<QColor> color = std::nullopt);

// The theme's ink a label keeps through theme changes.
enum class PluginInk { Primary, Secondary };
// Colours `widget`'s text with `ink` now and after every theme change.
void followInk(QWidget* widget, PluginInk ink);

// A column or row laid on `host` (none: to be nested), with `spacing` (-1: the style's) and
// `margins`.
QVBoxLayout* pluginColumnLayout(QWidget* host, int spacing, const QMargins& margins = {});
QHBoxLayout* pluginRowLayout(QWidget* host, int spacing, const QMargins& margins = {});

// The monospaced font at the caption size of `body`, for code, diffs and logs.
QFont pluginCodeFont(const QFont& body);

// "Enabled", "Needs review" or "Disabled" for a plug-in's effective status, and its colour
// (green, orange, else `disabled`).
QString pluginStatusLabel(const QString& effectiveStatus);
QColor pluginStatusColor(const QString& effectiveStatus, const QColor& disabled);
// A one-point line between a sheet's parts, in the theme's separator colour.
QFrame* pluginSheetDivider(QWidget* parent);
// A sheet's title row: `title` in bold above `subtitle`, and `button` at the top on the right.
QHBoxLayout* pluginSheetHeader(const QString& title, QLabel* subtitle, QPushButton* button, QWidget* sheet);
// A capsule label: `text` in `ink` on `fill`, padded by `vertical` and `horizontal` points.
QLabel* pluginPill(const QString& text, const QFont& font, const QColor& ink, const QColor& fill, int vertical,
                   int horizontal, QWidget* parent);
// A spinner and `text` in the theme's secondary ink, centred in a row.
QHBoxLayout* pluginLoadingRow(const QString& text, const QFont& font, QWidget* parent);
// A named value: `name` on the left, `value` wrapping on the right, both in `font` and `color`.
QHBoxLayout* pluginValueRow(const QString& name, const QString& value, const QFont& font, QWidget* parent,
                            std::optional<QColor> color = std::nullopt, bool selectable = false);

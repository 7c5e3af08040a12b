#pragma once

#include "text/MarkdownRendering.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QStringList>

#include <vector>

// Pipe tables of message text: the trimmed lines of one table become a table block appended
// to `output`, with percent column widths, 1 pt collapsed borders, 5 pt padding, a bold
// header row when the second line is a separator row, and every cell styled inline.
// `blankCount` (blank lines pending before the table) becomes the first row's top margin and
// is reset, unless no row is left, in which case nothing is appended and it stays.
// With `continued` (the last row group of the same table), the lines are its next row group:
// no header, and its columns and widths unless these rows hold more columns.
void renderMarkdownTable(const QStringList& lines, std::vector<MarkdownBlock>& output, const QFont& baseFont,
                         const QColor& textColor, const QColor& linkColor, const QColor& codeBackgroundColor,
                         int& blankCount, const MarkdownTableBlock* continued = nullptr);

// A long table is laid out in groups of this many lines, each its own table block, so that a
// growing table costs each update only its last group, and a finished one is laid out in pieces.
inline constexpr int kMarkdownTableGroupLines = 48;

// The cells of one table line ("| a | b |" → "a", "b"); "|" and "||" give one empty cell.
QStringList markdownTableCells(const QString& line);

// At least one cell, and every cell non-empty and like "---", ":--", "--:" or ":-:".
bool isMarkdownTableSeparatorRow(const QStringList& row);

// `n` widths in percent adding up to 100, after the longest cell of each column (in
// user-perceived characters, capped at 60); no column narrower than a third of an equal share.
QList<qreal> markdownTableColumnWidths(const QList<QStringList>& rows, int n);

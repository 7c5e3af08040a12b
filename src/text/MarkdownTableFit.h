#pragma once

#include <QList>
#include <QtGlobal>

class QTextBlock;
class QTextEdit;
class QTextDocument;
class QTextTableFormat;

// Keeps the cells of rendered tables from breaking inside a word. Qt wraps a table cell anywhere
// once its column is narrower than a word, and splits a table's width by the columns' shares
// alone; so each column is given at least the width of its widest word (measured from the fonts
// of the written cells, never by laying out a copy), the other columns share what is left by
// their shares, and a table whose words do not fit the width at all is as wide as they need:
// either the text is that wide (the view that shows it scrolls sideways), or the table slides in
// place within the text's width while the text around it stays put. Row groups of one long table
// keep the same columns.
namespace MarkdownTableFit {

// What a table wider than the text's width does.
enum class WiderTables {
    // It keeps to the text's width, reaching past its edges by its margins: slide() moves it.
    SlideInPlace,
    // It widens the text.
    WidenText,
};

// Marks the format of a table the renderer writes: `shares` are its columns' widths in percent;
// `goesOn` when it is a row group going on from the table before it.
void prepare(QTextTableFormat& format, const QList<qreal>& shares, bool goesOn);

// Fits the tables of `document` that end at `from` or later to the text width `width` (0 or
// less: unlimited, the shares alone), with the row groups before them of the same table. Words
// not measured yet are measured first. Only tables whose columns change are touched; returns
// whether any was. A table sliding in place keeps its slide, within its new reach.
bool fit(QTextDocument& document, qreal width, int from = 0, WiderTables wider = WiderTables::SlideInPlace);

// Slides each table of `document` wider than its text (fitted to slide in place) `offset` points
// towards its start, no further than it reaches past the text's width.
void slide(QTextDocument& document, qreal offset);

// The most a table of `document` that slides in place reaches past the text's width (0: none).
qreal slideReach(const QTextDocument& document);

// Keeps the rendered tables `view` shows fitted to the width it lays its text out at, as it is
// resized and as its text changes: a view of rendered Markdown that lays it out itself (a text
// browser) rather than through a selectable text host. Its tables widen the text: the view
// scrolls sideways past a table wider than its width.
void keepFitted(QTextEdit& view);

// Whether fit() is changing `document` now: an edit of its layout, not of its text.
bool isFitting(const QTextDocument& document);

// The narrowest width the rendered tables of `document` hold their words whole in (0 without
// tables), measured from their words as fit() measures them: once per row.
qreal narrowestTableWidth(QTextDocument& document);

// The widest word of the blocks from `first` up to `end` (not included; an invalid block: to the
// document's end), or `atLeast` when none is wider.
qreal widestWord(QTextBlock first, const QTextBlock& end, qreal atLeast = 0);

// The fonts of the tables from `from` on changed: their words are measured again at the next fit.
void forgetWordWidths(QTextDocument& document, int from);

// The widths of columns with `shares` (percent) and widest words `minimums` within `available`
// points: each at least its minimum, the rest shared by shares; when the minimums add up to
// more than `available`, the minimums.
QList<qreal> columnWidths(const QList<qreal>& shares, const QList<qreal>& minimums, qreal available);

} // namespace MarkdownTableFit

#pragma once

#include "text/MarkdownStyledText.h"

#include <QColor>
#include <QList>
#include <QTextBlockFormat>
#include <QTextCharFormat>

#include <memory>
#include <optional>
#include <vector>

class QTextCursor;
class QTextDocument;

// A pipe table ready to be laid out: one styled text per cell, every row `columns` wide.
struct MarkdownTableBlock
{
    int columns = 0;
    QList<qreal> widths; // percent, one per column
    bool header = false;
    qreal topMargin = 0; // pending blank lines before the table
    // Rows after the first group of a long table: the table goes on from the block before,
    // with its columns and widths, drawn against it without a gap.
    bool continued = false;
    QColor borderColor;
    std::vector<std::vector<MarkdownStyledText>> cells;
    bool operator==(const MarkdownTableBlock&) const = default;
};

// One block of rendered Markdown: a paragraph with its paragraph format (code blocks hold
// line feeds, each a paragraph of the same format), or a table.
struct MarkdownBlock
{
    QTextBlockFormat format;
    MarkdownStyledText text;
    std::optional<MarkdownTableBlock> table;
    bool isRule() const { return format.boolProperty(MarkdownStyledText::HorizontalRule); }
    bool operator==(const MarkdownBlock&) const = default;
};

// The layout-ready result of one rendering: a value that can be kept and compared, and
// written into a QTextDocument whole or from a given block on.
class MarkdownRendering
{
public:
    std::vector<MarkdownBlock> blocks;

    bool isEmpty() const { return blocks.empty(); }
    // Text as a text view shows it: blocks separated by line feeds, a table's rows each ending in
    // one with their cells apart by tabs (the row groups of a long table read as one table).
    QString plainText() const;

    std::unique_ptr<QTextDocument> toDocument() const;

    // Writes blocks [from, end) at the end of `document`, which holds exactly the blocks
    // before `from` as written by this function; `positions` receives each written block's
    // start position (the document's end before it). A row group that goes on from the table
    // above and has an object format in `folded` (by block index) is written as one character
    // of that format, in a block of its own, in place of its empty block and its table.
    void writeTo(QTextDocument& document, size_t from, std::vector<int>& positions,
                 const std::vector<QTextCharFormat>* folded = nullptr) const;
    // Writes the row groups [from, to), each going on from the table above, at `cursor`, at the
    // start of the block that is to follow them, as writeTo would (`positions` receives their
    // start positions in place). The cursor ends at the start of that block, which the writing
    // left with the formats of a block after a table.
    void writeAt(QTextCursor& cursor, size_t from, size_t to, std::vector<int>& positions,
                 const std::vector<QTextCharFormat>* folded = nullptr) const;

    // Writes text block `index` (no table) into the empty last block of `document`, which
    // holds the blocks before it as writeTo writes them and then that block: the same as
    // writeTo(document, index, ...) after the document's last line feed, which stays in place.
    void writeTextInLastBlock(QTextDocument& document, size_t index) const;

    // Ends `document` with an empty block of no height that opens as text block `next` would
    // (its first characters' format), for writeTextInLastBlock to write `next` into later.
    static void openBlockFor(QTextDocument& document, const MarkdownBlock& next);

    // When block `index` is a table whose rows start with those of `written`, the table block
    // last written into `document` (at its end, with nothing after it), the rows it lacks are
    // added to that table in place and the position of the first added cell is returned.
    // Removing the table to write it again would have the document scan every frame it holds.
    std::optional<int> appendTableRows(QTextDocument& document, size_t index, const MarkdownBlock& written) const;

    // A document with the settings rendered Markdown is shown with (no margin, no undo).
    static std::unique_ptr<QTextDocument> makeDocument();

    bool operator==(const MarkdownRendering&) const = default;

private:
    void writeBlock(QTextCursor& cursor, size_t index, const QTextCharFormat* folded) const;
};

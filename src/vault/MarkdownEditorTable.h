#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTextBlock>

#include <memory>
#include <optional>
#include <utility>

class QPainter;

struct MarkdownEditorTableMeasures;

// A Markdown (pipe) table as the editor finds it among its blocks: a header row, the row of
// dashes under it, and the rows that follow while they hold a "|". Copies share what was
// measured of it; a table read afresh after an edit measures afresh.
struct MarkdownEditorTable
{
    int firstBlock = 0;
    int lastBlock = 0;
    QStringList header;
    QList<Qt::Alignment> alignments;
    QList<QStringList> rows;

    // The header's place among the rows of rowHeight and paint.
    static constexpr qsizetype kHeaderRow = -1;

    // The table as drawn at a width: its columns' widths, the height of a row of one line.
    struct Metrics
    {
        qreal lineRowHeight = 0;
        QList<qreal> columnWidths;
        qreal width() const;
    };
    // Kept for the last font and width asked.
    Metrics metrics(const QFont& font, qreal availableWidth) const;
    // The height of a row (or the header) at that font and width: its tallest cell, each cell
    // wrapped within its column. Measured when first asked, then kept.
    qreal rowHeight(qsizetype row, const QFont& font, qreal availableWidth) const;

    // Where paint draws the rows given, each at its own place (in order): the grid's left edge,
    // the room between the header and the first row (where the row of dashes lies), the rows.
    struct PlacedRow
    {
        qsizetype row = kHeaderRow;
        qreal top = 0;
        qreal height = 0;
    };
    struct Placement
    {
        qreal left = 0;
        qreal headerGap = 0;
        QList<PlacedRow> rows;
    };
    // Each cell's text as drawn, line by line.
    using ShownCells = QList<QStringList>;
    // Draws the rows placed with their part of the grid: a cell wraps between words within its
    // column, inside a word too long for it. The frame closes above the header and below the
    // last row when they are drawn. Returns each drawn row's cells as shown.
    QList<ShownCells> paint(QPainter* painter, const Placement& placement, const QFont& font, qreal availableWidth,
                            const QColor& text, const QColor& lines) const;

private:
    MarkdownEditorTableMeasures& measures(const QFont& font, qreal availableWidth) const;
    mutable std::shared_ptr<MarkdownEditorTableMeasures> m_measures;
    friend std::optional<MarkdownEditorTable> markdownTableAt(const QTextBlock& block);
};

// The first (header) and last line of a table.
struct MarkdownEditorTableSpan
{
    int firstBlock = 0;
    int lastBlock = 0;
    friend bool operator==(const MarkdownEditorTableSpan&, const MarkdownEditorTableSpan&) = default;
};

// The table `block` belongs to, read from its neighbours; none when it belongs to none.
std::optional<MarkdownEditorTable> markdownTableAt(const QTextBlock& block);
// Only where that table lies, without reading its cells.
std::optional<MarkdownEditorTableSpan> markdownTableSpanAt(const QTextBlock& block);

#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTextBlock>

#include <optional>
#include <utility>

class QPainter;

// A Markdown (pipe) table as the editor finds it among its blocks: a header row, the row of
// dashes under it, and the rows that follow while they hold a "|".
struct MarkdownEditorTable
{
    int firstBlock = 0;
    int lastBlock = 0;
    QStringList header;
    QList<Qt::Alignment> alignments;
    QList<QStringList> rows;

    // The table as drawn: one line per row, its height and its columns' widths for a width.
    struct Metrics
    {
        qreal rowHeight = 0;
        int rowCount = 0;
        // Room between the header and the first row (where the row of dashes lies).
        qreal headerGap = 0;
        QList<qreal> columnWidths;
        qreal height() const;
    };
    Metrics metrics(const QFont& font, qreal availableWidth) const;
    // The height of one drawn row, which depends on the font only.
    static qreal rowHeight(const QFont& font);
    // Draws the grid with its cells at `origin`; a cell too narrow for its text ends in "…".
    void paint(QPainter* painter, const QPointF& origin, const Metrics& metrics, const QFont& font,
               const QColor& text, const QColor& lines) const;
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

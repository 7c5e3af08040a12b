#include "vault/MarkdownEditorTable.h"

#include "design/ColorAlpha.h"
#include "text/MarkdownTable.h"
#include "vault/MarkdownRestyler.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <QPointer>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <numeric>

namespace {

constexpr qreal kMarkdownTableCellPadding = 8;
constexpr qreal kMarkdownTableMinColumn = 28;

bool isMarkdownTableLine(const QTextBlock& block)
{
    const QString text = block.text();
    return text.contains(QLatin1Char('|')) && !text.trimmed().isEmpty();
}

Qt::Alignment markdownTableAlignment(const QString& cell)
{
    const bool left = cell.startsWith(QLatin1Char(':'));
    const bool right = cell.endsWith(QLatin1Char(':'));
    if (left && right)
        return Qt::AlignHCenter;
    return right ? Qt::AlignRight : Qt::AlignLeft;
}

// A run of "|" lines and the table in it (from its header to the run's end), if any.
struct MarkdownTableRun
{
    int first = 0;
    int last = 0;
    std::optional<MarkdownEditorTableSpan> table;
    std::optional<MarkdownEditorTable> parsed;
};

// Every line of a run asks for the same run while the text is drawn and styled: each run is read
// once per revision of its text, so a table of thousands of rows costs what its lines do.
struct MarkdownTableRuns
{
    QPointer<const QTextDocument> document;
    int revision = -1;
    int blockCount = -1;
    std::map<int, MarkdownTableRun> runs; // by first line

    MarkdownTableRun* runOf(const QTextBlock& block)
    {
        const QTextDocument* doc = block.document();
        if (document != doc || revision != doc->revision() || blockCount != doc->blockCount()) {
            document = doc;
            revision = doc->revision();
            blockCount = doc->blockCount();
            runs.clear();
        }
        const int number = block.blockNumber();
        if (auto after = runs.upper_bound(number); after != runs.begin()) {
            MarkdownTableRun& run = std::prev(after)->second;
            if (number <= run.last)
                return &run;
        }
        QTextBlock first = block;
        while (first.previous().isValid() && isMarkdownTableLine(first.previous()))
            first = first.previous();
        QTextBlock last = block;
        while (last.next().isValid() && isMarkdownTableLine(last.next()))
            last = last.next();
        MarkdownTableRun run{first.blockNumber(), last.blockNumber(), std::nullopt, std::nullopt};
        // The header is the line over the first row of dashes; lines above it are no table's.
        QTextBlock header = first;
        while (header != last && !(isMarkdownTableSeparatorRow(markdownTableCells(header.next().text()))
                                     && !isMarkdownTableSeparatorRow(markdownTableCells(header.text()))))
            header = header.next();
        if (header != last && markdownTableCells(header.text()).size() == markdownTableCells(header.next().text()).size())
            run.table = MarkdownEditorTableSpan{header.blockNumber(), last.blockNumber()};
        return &runs.insert_or_assign(run.first, std::move(run)).first->second;
    }
};

MarkdownTableRuns& markdownTableRuns()
{
    thread_local MarkdownTableRuns runs;
    return runs;
}

// The table's span when `block` is one of its lines and no code fence is open over it.
std::optional<MarkdownEditorTableSpan> markdownTableSpanIn(const MarkdownTableRun& run, const QTextBlock& block)
{
    if (!run.table || block.blockNumber() < run.table->firstBlock)
        return std::nullopt;
    // Styling sets the fence states without a new revision: read each time.
    const QTextBlock before = block.document()->findBlockByNumber(run.table->firstBlock - 1);
    if (before.isValid() && before.userState() == MarkdownRestyler::kInsideFence)
        return std::nullopt;
    return run.table;
}

// Too wide for the note: the widest columns give way, each down to an equal share of what the
// narrower ones leave, so a short column ("#", a month) keeps its text whole and only the long
// ones end in "…".
void narrowWidestColumns(QList<qreal>& widths, qreal available)
{
    QList<qsizetype> order(widths.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&widths](qsizetype a, qsizetype b) { return widths.at(a) < widths.at(b); });
    qreal left = available;
    for (qsizetype at = 0; at < order.size(); ++at) {
        const qreal share = left / qreal(order.size() - at);
        if (widths.at(order.at(at)) <= share) {
            left -= widths.at(order.at(at));
            continue;
        }
        for (qsizetype wide = at; wide < order.size(); ++wide)
            widths[order.at(wide)] = std::max(kMarkdownTableMinColumn, std::floor(share));
        return;
    }
}

} // namespace

std::optional<MarkdownEditorTableSpan> markdownTableSpanAt(const QTextBlock& block)
{
    if (!block.isValid() || !block.document() || !isMarkdownTableLine(block))
        return std::nullopt;
    return markdownTableSpanIn(*markdownTableRuns().runOf(block), block);
}

std::optional<MarkdownEditorTable> markdownTableAt(const QTextBlock& block)
{
    if (!block.isValid() || !block.document() || !isMarkdownTableLine(block))
        return std::nullopt;
    MarkdownTableRun& run = *markdownTableRuns().runOf(block);
    const std::optional<MarkdownEditorTableSpan> span = markdownTableSpanIn(run, block);
    if (!span)
        return std::nullopt;
    if (!run.parsed) {
        const QTextDocument* doc = block.document();
        const QTextBlock header = doc->findBlockByNumber(span->firstBlock);
        MarkdownEditorTable table;
        table.header = markdownTableCells(header.text());
        for (const QString& cell : markdownTableCells(header.next().text()))
            table.alignments << markdownTableAlignment(cell);
        for (QTextBlock row = header.next().next(); row.isValid() && row.blockNumber() <= span->lastBlock;
             row = row.next()) {
            QStringList cells = markdownTableCells(row.text());
            while (cells.size() < table.header.size())
                cells << QString();
            table.rows << cells.mid(0, table.header.size());
        }
        table.firstBlock = span->firstBlock;
        table.lastBlock = span->lastBlock;
        run.parsed = std::move(table);
    }
    return run.parsed;
}

qreal MarkdownEditorTable::Metrics::height() const
{
    return columnWidths.isEmpty() ? 0 : rowHeight * qreal(rowCount) + headerGap;
}

qreal MarkdownEditorTable::rowHeight(const QFont& font)
{
    QFont bold = font;
    bold.setBold(true);
    return std::ceil(std::max(QFontMetricsF(font).height(), QFontMetricsF(bold).height()) + 2 * 5);
}

MarkdownEditorTable::Metrics MarkdownEditorTable::metrics(const QFont& font, qreal availableWidth) const
{
    QFont bold = font;
    bold.setBold(true);
    const QFontMetricsF plain(font);
    const QFontMetricsF strong(bold);
    Metrics metrics;
    metrics.rowHeight = rowHeight(font);
    qreal total = 0;
    for (qsizetype column = 0; column < header.size(); ++column) {
        qreal width = strong.horizontalAdvance(header.at(column));
        for (const QStringList& row : rows)
            width = std::max(width, plain.horizontalAdvance(row.at(column)));
        width = std::max(kMarkdownTableMinColumn, std::ceil(width + 2 * kMarkdownTableCellPadding));
        metrics.columnWidths << width;
        total += width;
    }
    if (total > availableWidth && total > 0)
        narrowWidestColumns(metrics.columnWidths, availableWidth);
    metrics.rowCount = int(rows.size()) + 1;
    return metrics;
}

void MarkdownEditorTable::paint(QPainter* painter, const QPointF& origin, const Metrics& metrics, const QFont& font,
                          const QColor& text, const QColor& lines) const
{
    if (metrics.columnWidths.isEmpty())
        return;
    qreal width = 0;
    for (const qreal column : metrics.columnWidths)
        width += column;
    const QRectF frame(origin, QSizeF(width, metrics.height()));
    painter->save();
    painter->fillRect(QRectF(origin, QSizeF(width, metrics.rowHeight + metrics.headerGap)), withAlpha(lines, 0.18));
    QFont bold = font;
    bold.setBold(true);
    const auto drawRow = [&](const QStringList& cells, qreal y, const QFont& cellFont) {
        painter->setFont(cellFont);
        const QFontMetricsF fontMetrics(cellFont);
        qreal x = origin.x();
        for (qsizetype column = 0; column < metrics.columnWidths.size(); ++column) {
            const qreal columnWidth = metrics.columnWidths.at(column);
            const QRectF cell(x + kMarkdownTableCellPadding, y, columnWidth - 2 * kMarkdownTableCellPadding,
                              metrics.rowHeight);
            const QString shown = fontMetrics.elidedText(cells.value(column), Qt::ElideRight, cell.width());
            painter->drawText(cell, int(alignments.value(column, Qt::AlignLeft) | Qt::AlignVCenter), shown);
            x += columnWidth;
        }
    };
    painter->setPen(text);
    drawRow(header, origin.y(), bold);
    // A long table is mostly off screen: only the rows in sight are laid out and drawn.
    const QRectF sight = painter->hasClipping() ? painter->clipBoundingRect() : QRectF(painter->window());
    for (qsizetype row = 0; row < rows.size(); ++row) {
        const qreal y = origin.y() + metrics.headerGap + metrics.rowHeight * qreal(row + 1);
        if (y + metrics.rowHeight >= sight.top() && y <= sight.bottom())
            drawRow(rows.at(row), y, font);
    }
    painter->setPen(QPen(lines, 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(frame.adjusted(0.5, 0.5, -0.5, -0.5));
    for (qsizetype row = 1; row <= rows.size(); ++row) {
        const qreal y = std::round(origin.y() + metrics.headerGap + metrics.rowHeight * qreal(row)) + 0.5;
        painter->drawLine(QPointF(frame.left(), y), QPointF(frame.right(), y));
    }
    qreal x = origin.x();
    for (qsizetype column = 0; column + 1 < metrics.columnWidths.size(); ++column) {
        x += metrics.columnWidths.at(column);
        painter->drawLine(QPointF(std::round(x) + 0.5, frame.top()), QPointF(std::round(x) + 0.5, frame.bottom()));
    }
    painter->restore();
}

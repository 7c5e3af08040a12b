#include "vault/MarkdownEditorTable.h"

#include "design/ColorAlpha.h"
#include "text/MarkdownTable.h"
#include "vault/MarkdownRestyler.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

// A longer run of "|" lines is left as text: each of its lines would read the whole run.
constexpr int kMarkdownTableMaxRun = 400;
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

} // namespace

std::optional<MarkdownEditorTable> markdownTableAt(const QTextBlock& block)
{
    if (!block.isValid() || !isMarkdownTableLine(block))
        return std::nullopt;
    QTextBlock first = block;
    for (int steps = 0; first.previous().isValid() && isMarkdownTableLine(first.previous()); ++steps) {
        if (steps == kMarkdownTableMaxRun)
            return std::nullopt;
        first = first.previous();
    }
    QTextBlock last = block;
    for (int steps = 0; last.next().isValid() && isMarkdownTableLine(last.next()); ++steps) {
        if (steps == kMarkdownTableMaxRun)
            return std::nullopt;
        last = last.next();
    }
    // The header is the line over the first row of dashes; lines above it are no table's.
    QTextBlock header = first;
    while (header != last && !(isMarkdownTableSeparatorRow(markdownTableCells(header.next().text()))
                                 && !isMarkdownTableSeparatorRow(markdownTableCells(header.text()))))
        header = header.next();
    if (header == last || block.blockNumber() < header.blockNumber())
        return std::nullopt;
    const QTextBlock before = header.previous();
    if (before.isValid() && before.userState() == MarkdownRestyler::kInsideFence)
        return std::nullopt;
    MarkdownEditorTable table;
    table.header = markdownTableCells(header.text());
    const QStringList delimiter = markdownTableCells(header.next().text());
    if (delimiter.size() != table.header.size())
        return std::nullopt;
    for (const QString& cell : delimiter)
        table.alignments << markdownTableAlignment(cell);
    for (QTextBlock row = header.next().next(); row.isValid() && row.blockNumber() <= last.blockNumber(); row = row.next()) {
        QStringList cells = markdownTableCells(row.text());
        while (cells.size() < table.header.size())
            cells << QString();
        table.rows << cells.mid(0, table.header.size());
    }
    table.firstBlock = header.blockNumber();
    table.lastBlock = last.blockNumber();
    return table;
}

qreal MarkdownEditorTable::Metrics::height() const
{
    return columnWidths.isEmpty() ? 0 : rowHeight * qreal(rowCount);
}

MarkdownEditorTable::Metrics MarkdownEditorTable::metrics(const QFont& font, qreal availableWidth) const
{
    QFont bold = font;
    bold.setBold(true);
    const QFontMetricsF plain(font);
    const QFontMetricsF strong(bold);
    Metrics metrics;
    metrics.rowHeight = std::ceil(std::max(plain.height(), strong.height()) + 2 * 5);
    qreal total = 0;
    for (qsizetype column = 0; column < header.size(); ++column) {
        qreal width = strong.horizontalAdvance(header.at(column));
        for (const QStringList& row : rows)
            width = std::max(width, plain.horizontalAdvance(row.at(column)));
        width = std::max(kMarkdownTableMinColumn, std::ceil(width + 2 * kMarkdownTableCellPadding));
        metrics.columnWidths << width;
        total += width;
    }
    // Too wide for the note: every column gives up the same share.
    if (total > availableWidth && total > 0) {
        const qreal scale = availableWidth / total;
        for (qreal& width : metrics.columnWidths)
            width = std::max(kMarkdownTableMinColumn, std::floor(width * scale));
    }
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
    painter->fillRect(QRectF(origin, QSizeF(width, metrics.rowHeight)), withAlpha(lines, 0.18));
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
    for (qsizetype row = 0; row < rows.size(); ++row)
        drawRow(rows.at(row), origin.y() + metrics.rowHeight * qreal(row + 1), font);
    painter->setPen(QPen(lines, 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(frame.adjusted(0.5, 0.5, -0.5, -0.5));
    for (qsizetype row = 1; row <= rows.size(); ++row) {
        const qreal y = std::round(origin.y() + metrics.rowHeight * qreal(row)) + 0.5;
        painter->drawLine(QPointF(frame.left(), y), QPointF(frame.right(), y));
    }
    qreal x = origin.x();
    for (qsizetype column = 0; column + 1 < metrics.columnWidths.size(); ++column) {
        x += metrics.columnWidths.at(column);
        painter->drawLine(QPointF(std::round(x) + 0.5, frame.top()), QPointF(std::round(x) + 0.5, frame.bottom()));
    }
    painter->restore();
}

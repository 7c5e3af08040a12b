#include "vault/MarkdownEditorTable.h"

#include "design/ColorAlpha.h"
#include "text/MarkdownTable.h"
#include "vault/MarkdownRestyler.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <QPointer>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <numeric>
#include <vector>

namespace {

constexpr qreal kMarkdownTableCellPadding = 8; // left and right
constexpr qreal kMarkdownTableCellVerticalPadding = 5;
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
// once per change of its text, so a table of thousands of rows costs what its lines do. Styling
// a line gives the document a new revision too, so the text's own changes are counted instead.
struct MarkdownTableRuns
{
    QPointer<const QTextDocument> document;
    QMetaObject::Connection following;
    quint64 textChanges = 0;
    quint64 readAtChange = 0;
    int blockCount = -1;
    int characterCount = -1;
    std::map<int, MarkdownTableRun> runs; // by first line
    // Tables read before the last change: one that reads the same again (an edit elsewhere in
    // the note) keeps what was measured of it.
    static constexpr size_t kKeptMeasuredTables = 4;
    std::vector<MarkdownEditorTable> measured;

    MarkdownTableRuns() = default;
    MarkdownTableRuns(const MarkdownTableRuns&) = delete;
    MarkdownTableRuns& operator=(const MarkdownTableRuns&) = delete;
    ~MarkdownTableRuns() { QObject::disconnect(following); }

    MarkdownTableRun* runOf(const QTextBlock& block)
    {
        const QTextDocument* doc = block.document();
        if (document != doc) {
            QObject::disconnect(following);
            following = QObject::connect(doc, &QTextDocument::contentsChange, [this] { ++textChanges; });
            document = doc;
            blockCount = -1;
        }
        if (readAtChange != textChanges || blockCount != doc->blockCount() || characterCount != doc->characterCount()) {
            readAtChange = textChanges;
            blockCount = doc->blockCount();
            characterCount = doc->characterCount();
            for (auto& [first, run] : runs) {
                if (run.parsed)
                    measured.insert(measured.begin(), std::move(*run.parsed));
            }
            if (measured.size() > kKeptMeasuredTables)
                measured.resize(kKeptMeasuredTables);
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

// Whether a cell's text shows whole on one line of its column.
bool markdownTableCellFits(const QFontMetricsF& metrics, const QString& text, qreal width)
{
    return text.isEmpty() || metrics.horizontalAdvance(text) <= width;
}

// A cell's text broken into lines of its column: between words, inside a word too long for it.
void layOutMarkdownTableCell(QTextLayout& layout, qreal width, qreal lineHeight, Qt::Alignment alignment)
{
    QTextOption option(alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += lineHeight;
    }
    layout.endLayout();
}

} // namespace

// What a table measures at one font and width. Row heights are measured as rows are asked
// for (those in sight), so a long table costs its columns' widths and the rows on screen.
struct MarkdownEditorTableMeasures
{
    QFont font;
    QFont bold;
    std::optional<QFontMetricsF> plain;
    std::optional<QFontMetricsF> strong;
    qreal lineHeight = 0;
    QList<qreal> naturalWidths;
    qreal availableWidth = -1;
    MarkdownEditorTable::Metrics metrics;
    // By row, the header first; 0 until measured.
    QList<qreal> rowHeights;
};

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
        const std::vector<MarkdownEditorTable>& measured = markdownTableRuns().measured;
        const auto same = std::find_if(measured.cbegin(), measured.cend(), [&table](const MarkdownEditorTable& earlier) {
            return earlier.header == table.header && earlier.alignments == table.alignments && earlier.rows == table.rows;
        });
        table.m_measures = same != measured.cend() ? same->m_measures : std::make_shared<MarkdownEditorTableMeasures>();
        run.parsed = std::move(table);
    }
    return run.parsed;
}

qreal MarkdownEditorTable::Metrics::width() const
{
    return std::accumulate(columnWidths.cbegin(), columnWidths.cend(), qreal(0));
}

MarkdownEditorTableMeasures& MarkdownEditorTable::measures(const QFont& font, qreal availableWidth) const
{
    if (!m_measures)
        m_measures = std::make_shared<MarkdownEditorTableMeasures>();
    MarkdownEditorTableMeasures& kept = *m_measures;
    if (!kept.plain || kept.font != font) {
        kept.font = font;
        kept.bold = font;
        kept.bold.setBold(true);
        kept.plain.emplace(font);
        kept.strong.emplace(kept.bold);
        kept.lineHeight = std::max(kept.plain->height(), kept.strong->height());
        kept.naturalWidths.clear();
        for (qsizetype column = 0; column < header.size(); ++column) {
            qreal width = kept.strong->horizontalAdvance(header.at(column));
            for (const QStringList& row : rows)
                width = std::max(width, kept.plain->horizontalAdvance(row.value(column)));
            kept.naturalWidths << std::max(kMarkdownTableMinColumn, std::ceil(width + 2 * kMarkdownTableCellPadding));
        }
        kept.availableWidth = -1;
    }
    if (kept.availableWidth != availableWidth) {
        kept.availableWidth = availableWidth;
        kept.metrics = Metrics{};
        kept.metrics.lineRowHeight = std::ceil(kept.lineHeight + 2 * kMarkdownTableCellVerticalPadding);
        kept.metrics.columnWidths = kept.naturalWidths;
        const qreal total = kept.metrics.width();
        if (total > availableWidth && total > 0)
            narrowWidestColumns(kept.metrics.columnWidths, availableWidth);
        // A new width wraps every row afresh.
        kept.rowHeights = QList<qreal>(rows.size() + 1, 0);
    }
    return kept;
}

MarkdownEditorTable::Metrics MarkdownEditorTable::metrics(const QFont& font, qreal availableWidth) const
{
    return measures(font, availableWidth).metrics;
}

qreal MarkdownEditorTable::rowHeight(qsizetype row, const QFont& font, qreal availableWidth) const
{
    MarkdownEditorTableMeasures& kept = measures(font, availableWidth);
    if (row < kHeaderRow || row >= rows.size())
        return kept.metrics.lineRowHeight;
    qreal& height = kept.rowHeights[row + 1];
    if (height > 0)
        return height;
    const bool isHeader = row == kHeaderRow;
    const QStringList& cells = isHeader ? header : rows.at(row);
    const QFontMetricsF& fontMetrics = isHeader ? *kept.strong : *kept.plain;
    int lines = 1;
    for (qsizetype column = 0; column < kept.metrics.columnWidths.size(); ++column) {
        const QString cell = cells.value(column);
        const qreal width = kept.metrics.columnWidths.at(column) - 2 * kMarkdownTableCellPadding;
        if (markdownTableCellFits(fontMetrics, cell, width))
            continue;
        QTextLayout layout(cell, isHeader ? kept.bold : kept.font);
        layOutMarkdownTableCell(layout, width, kept.lineHeight, alignments.value(column, Qt::AlignLeft));
        lines = std::max(lines, layout.lineCount());
    }
    height = lines == 1 ? kept.metrics.lineRowHeight : std::ceil(qreal(lines) * kept.lineHeight + 2 * kMarkdownTableCellVerticalPadding);
    return height;
}

QList<MarkdownEditorTable::ShownCells> MarkdownEditorTable::paint(QPainter* painter, const Placement& placement,
                                                                  const QFont& font, qreal availableWidth,
                                                                  const QColor& text, const QColor& lines) const
{
    QList<ShownCells> shown;
    const MarkdownEditorTableMeasures& kept = measures(font, availableWidth);
    const Metrics& metrics = kept.metrics;
    const QList<PlacedRow>& placed = placement.rows;
    if (metrics.columnWidths.isEmpty() || placed.isEmpty())
        return shown;
    const qreal left = placement.left;
    const qreal width = metrics.width();
    const qreal top = placed.first().top;
    const qreal bottom = placed.last().top + placed.last().height;
    painter->save();
    for (const PlacedRow& row : placed) {
        if (row.row == kHeaderRow)
            painter->fillRect(QRectF(left, row.top, width, row.height + placement.headerGap), withAlpha(lines, 0.18));
    }
    painter->setPen(text);
    // The first line of a cell sits where a row of one line has its text.
    const qreal firstLine = (metrics.lineRowHeight - kept.lineHeight) / 2;
    for (const PlacedRow& row : placed) {
        const bool isHeader = row.row == kHeaderRow;
        const QStringList& cells = isHeader ? header : rows.value(row.row);
        const QFont& cellFont = isHeader ? kept.bold : kept.font;
        const QFontMetricsF& fontMetrics = isHeader ? *kept.strong : *kept.plain;
        painter->setFont(cellFont);
        ShownCells shownCells;
        qreal x = left;
        for (qsizetype column = 0; column < metrics.columnWidths.size(); ++column) {
            const qreal columnWidth = metrics.columnWidths.at(column);
            const QString cell = cells.value(column);
            const Qt::Alignment alignment = alignments.value(column, Qt::AlignLeft);
            const qreal cellWidth = columnWidth - 2 * kMarkdownTableCellPadding;
            if (markdownTableCellFits(fontMetrics, cell, cellWidth)) {
                painter->drawText(QRectF(x + kMarkdownTableCellPadding, row.top, cellWidth, metrics.lineRowHeight),
                                  int(alignment | Qt::AlignVCenter), cell);
                shownCells << QStringList{cell};
            } else {
                QTextLayout layout(cell, cellFont);
                layOutMarkdownTableCell(layout, cellWidth, kept.lineHeight, alignment);
                layout.draw(painter, QPointF(x + kMarkdownTableCellPadding, row.top + firstLine));
                QStringList cellLines;
                for (int line = 0; line < layout.lineCount(); ++line)
                    cellLines << cell.mid(layout.lineAt(line).textStart(), layout.lineAt(line).textLength());
                shownCells << cellLines;
            }
            x += columnWidth;
        }
        shown << shownCells;
    }
    painter->setPen(QPen(lines, 1));
    const auto hairline = [](qreal at) { return std::round(at) + 0.5; };
    painter->drawLine(QPointF(left + 0.5, top), QPointF(left + 0.5, bottom));
    painter->drawLine(QPointF(left + width - 0.5, top), QPointF(left + width - 0.5, bottom));
    if (placed.first().row == kHeaderRow)
        painter->drawLine(QPointF(left, top + 0.5), QPointF(left + width, top + 0.5));
    if (placed.last().row == rows.size() - 1)
        painter->drawLine(QPointF(left, bottom - 0.5), QPointF(left + width, bottom - 0.5));
    for (const PlacedRow& row : placed) {
        if (row.row >= 0)
            painter->drawLine(QPointF(left, hairline(row.top)), QPointF(left + width, hairline(row.top)));
    }
    qreal x = left;
    for (qsizetype column = 0; column + 1 < metrics.columnWidths.size(); ++column) {
        x += metrics.columnWidths.at(column);
        painter->drawLine(QPointF(hairline(x), top), QPointF(hairline(x), bottom));
    }
    painter->restore();
    return shown;
}

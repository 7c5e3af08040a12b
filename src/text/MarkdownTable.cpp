#include "text/MarkdownTable.h"

#include "text/GraphemeText.h"
#include "text/InlineMarkdown.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

bool isTrimmedSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

QString trimSpacesAndTabs(const QString& s)
{
    qsizetype start = 0;
    qsizetype end = s.size();
    while (start < end && isTrimmedSpace(s[start]))
        ++start;
    while (end > start && isTrimmedSpace(s[end - 1]))
        --end;
    return s.mid(start, end - start);
}

bool isSeparatorCell(const QString& cell)
{
    qsizetype start = 0;
    qsizetype end = cell.size();
    if (start < end && cell[start] == QLatin1Char(':'))
        ++start;
    if (end > start && cell[end - 1] == QLatin1Char(':'))
        --end;
    if (start >= end)
        return false;
    for (qsizetype i = start; i < end; ++i) {
        if (cell[i] != QLatin1Char('-'))
            return false;
    }
    return true;
}

QFont boldVariant(QFont font)
{
    font.setWeight(QFont::Bold);
    return font;
}

} // namespace

QStringList markdownTableCells(const QString& line)
{
    QString trimmed = trimSpacesAndTabs(line);
    if (trimmed.startsWith(QLatin1Char('|')) && trimmed.endsWith(QLatin1Char('|')))
        trimmed = trimmed.size() <= 2 ? QString() : trimmed.mid(1, trimmed.size() - 2);
    QStringList cells = trimmed.split(QLatin1Char('|'));
    for (QString& cell : cells)
        cell = trimSpacesAndTabs(cell);
    return cells;
}

bool isMarkdownTableSeparatorRow(const QStringList& row)
{
    return !row.isEmpty() && std::all_of(row.begin(), row.end(), isSeparatorCell);
}

QList<qreal> markdownTableColumnWidths(const QList<QStringList>& rows, int n)
{
    if (n < 2)
        return {100.0};
    QList<qreal> lengths(n, 1.0);
    for (const QStringList& row : rows) {
        for (int c = 0; c < n && c < row.size(); ++c)
            lengths[c] = std::max(lengths[c], qreal(GraphemeText::count(row[c])));
    }
    qreal sum = 0;
    for (qreal& length : lengths) {
        length = std::min<qreal>(length, 60);
        sum += length;
    }
    const qreal equal = 100.0 / n;
    QList<qreal> widths(n, equal);
    if (sum <= 0)
        return widths;
    qreal rawSum = 0;
    for (int c = 0; c < n; ++c) {
        widths[c] = std::max(equal / 3.0, lengths[c] * 100.0 / sum);
        rawSum += widths[c];
    }
    if (rawSum <= 0)
        return QList<qreal>(n, equal);
    for (qreal& width : widths)
        width = width * 100.0 / rawSum;
    return widths;
}

void renderMarkdownTable(const QStringList& lines, std::vector<MarkdownBlock>& output, const QFont& baseFont,
                         const QColor& textColor, const QColor& linkColor, const QColor& codeBackgroundColor,
                         int& blankCount, const MarkdownTableBlock* continued)
{
    QList<QStringList> rows;
    rows.reserve(lines.size());
    for (const QString& line : lines)
        rows.append(markdownTableCells(line));
    bool header = false;
    if (!continued && rows.size() >= 2 && isMarkdownTableSeparatorRow(rows[1])) {
        rows.removeAt(1);
        header = true;
    }
    // Separator lines elsewhere are dropped; a row with an empty cell is content.
    for (qsizetype i = rows.size() - 1; i >= 0; --i) {
        if ((i > 0 || !header) && isMarkdownTableSeparatorRow(rows[i]))
            rows.removeAt(i);
    }
    int n = 0;
    for (const QStringList& row : rows)
        n = std::max(n, int(row.size()));
    if (rows.isEmpty() || n == 0)
        return;

    MarkdownTableBlock table;
    table.header = header;
    QColor border = textColor;
    border.setAlphaF(0.35f);
    table.borderColor = border;
    if (continued && n <= continued->columns) {
        n = continued->columns;
        table.widths = continued->widths;
    } else {
        table.widths = markdownTableColumnWidths(rows, n);
    }
    table.columns = n;
    table.continued = continued != nullptr;
    if (!continued) {
        table.topMargin = 12.0 * blankCount;
        blankCount = 0;
    }

    table.cells.reserve(size_t(rows.size()));
    for (qsizetype r = 0; r < rows.size(); ++r) {
        std::vector<MarkdownStyledText> cells;
        cells.reserve(size_t(n));
        for (int c = 0; c < n; ++c) {
            const QString source = c < rows[r].size() ? rows[r][c] : QString();
            MarkdownStyledText cell;
            if (!source.isEmpty())
                cell = renderInlineMarkdown(source, baseFont, textColor, linkColor, codeBackgroundColor);
            if (r == 0 && header) {
                cell.changeFormats(0, cell.length(), [&baseFont](QTextCharFormat& format) {
                    const QFont font = format.hasProperty(QTextFormat::FontFamilies) ? format.font() : baseFont;
                    MarkdownFonts::apply(format, boldVariant(font));
                });
            }
            cells.push_back(std::move(cell));
        }
        table.cells.push_back(std::move(cells));
    }
    MarkdownBlock block;
    block.table = std::move(table);
    output.push_back(std::move(block));
}

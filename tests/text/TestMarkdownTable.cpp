#include "text/MarkdownRenderer.h"
#include "support/ChatFixtures.h"
#include "support/ReplyCompleteness.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "text/MarkdownRenderCache.h"
#include "text/MarkdownTable.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <optional>

namespace {

std::optional<MarkdownTableBlock> table(const QStringList& lines, int blankCount = 0, int* remaining = nullptr)
{
    std::vector<MarkdownBlock> output;
    const MarkdownColors& colors = kTestMarkdownColors;
    renderMarkdownTable(lines, output, MarkdownFonts::system(14), colors.text, colors.link, colors.codeBackground, blankCount);
    if (remaining)
        *remaining = blankCount;
    if (output.empty())
        return std::nullopt;
    return output.back().table;
}

// A table of a header, its separator and `rows` body rows "r<i>" | "<i>"; `longAt` gets a long
// first cell, `wideAt` a third cell.
QString longMarkdownTable(int rows, int longAt = -1, int wideAt = -1)
{
    QString text = QStringLiteral("| Name | Size |\n|---|---|\n");
    for (int i = 0; i < rows; ++i) {
        const QString name = i == longAt ? QString(40, QLatin1Char('n')) : QStringLiteral("r%1").arg(i);
        text += QStringLiteral("| %1 | %2 |").arg(name).arg(i) + (i == wideAt ? QStringLiteral(" x |\n") : QStringLiteral("\n"));
    }
    return text;
}

QStringList cellTexts(const MarkdownTableBlock& block)
{
    QStringList texts;
    for (const auto& row : block.cells) {
        QStringList cells;
        for (const MarkdownStyledText& cell : row)
            cells.append(cell.text());
        texts.append(cells.join(QLatin1Char('|')));
    }
    return texts;
}

} // namespace

class TestMarkdownTable : public QObject
{
    Q_OBJECT
private slots:
    void cells_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("cells");
        QTest::newRow("two") << "| a | b |" << QStringList{"a", "b"};
        QTest::newRow("empty inside") << "|a||b|" << QStringList{"a", "", "b"};
        QTest::newRow("bar alone") << "|" << QStringList{""};
        QTest::newRow("two bars") << "||" << QStringList{""};
        QTest::newRow("escaped bar splits") << "| a \\| b |" << QStringList{"a \\", "b"};
        QTest::newRow("tabs trimmed") << "|\ta\t|" << QStringList{"a"};
    }

    void cells()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, cells);
        QCOMPARE(markdownTableCells(line), cells);
    }

    void separatorRows_data()
    {
        QTest::addColumn<QStringList>("row");
        QTest::addColumn<bool>("separator");
        QTest::newRow("plain") << QStringList{"---", "---"} << true;
        QTest::newRow("aligned") << QStringList{":--", ":-:", "--:"} << true;
        QTest::newRow("single dash") << QStringList{"-"} << true;
        QTest::newRow("colon only") << QStringList{":"} << false;
        QTest::newRow("empty cell") << QStringList{"---", ""} << false;
        QTest::newRow("text") << QStringList{"-a-"} << false;
        QTest::newRow("no cells") << QStringList{} << false;
        QTest::newRow("double colon") << QStringList{"::--"} << false;
    }

    void separatorRows()
    {
        QFETCH(QStringList, row);
        QFETCH(bool, separator);
        QCOMPARE(isMarkdownTableSeparatorRow(row), separator);
    }

    void structure_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("header");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("header and body") << QStringList{"| a | b |", "|---|:-:|", "| 1 | 2 |"} << true << 2
                                         << QStringList{"a|b", "1|2"};
        QTest::newRow("single cell") << QStringList{"| only |"} << false << 1 << QStringList{"only"};
        QTest::newRow("short row padded") << QStringList{"| a | b | c |", "| x |"} << false << 3
                                          << QStringList{"a|b|c", "x||"};
        QTest::newRow("leading separator dropped") << QStringList{"|---|---|", "| x | y |"} << false << 2
                                                   << QStringList{"x|y"};
        QTest::newRow("later separator dropped") << QStringList{"| a |", "| b |", "|---|"} << false << 1
                                                 << QStringList{"a", "b"};
        QTest::newRow("separator with empty cell stays") << QStringList{"| a | b |", "| x | y |", "|---||"} << false << 2
                                                         << QStringList{"a|b", "x|y", "---|"};
        QTest::newRow("inline markdown in cells") << QStringList{"| **bold** | `code` | [l](https://x.y) |"} << false << 3
                                                  << QStringList{"bold|code|l"};
    }

    void structure()
    {
        QFETCH(QStringList, lines);
        QFETCH(bool, header);
        QFETCH(int, columns);
        QFETCH(QStringList, rows);
        const auto block = table(lines);
        QVERIFY(block);
        QCOMPARE(block->header, header);
        QCOMPARE(block->columns, columns);
        QCOMPARE(cellTexts(*block), rows);
        for (const auto& row : block->cells)
            QCOMPARE(int(row.size()), columns);
    }

    void onlySeparatorsAppendNothing()
    {
        int remaining = -1;
        QVERIFY(!table({QStringLiteral("|---|")}, 2, &remaining));
        QCOMPARE(remaining, 2);
    }

    void headerIsBoldAndBodyIsNot()
    {
        const auto block = table({QStringLiteral("| a | *b* |"), QStringLiteral("|---|---|"), QStringLiteral("| 1 | 2 |")});
        for (const auto& run : block->cells[0][1].runs()) {
            QCOMPARE(run.format.fontWeight(), int(QFont::Bold));
            QVERIFY(run.format.fontItalic());
        }
        QCOMPARE(block->cells[1][0].runs()[0].format.fontWeight(), int(QFont::Normal));
    }

    void cellsStyledInline()
    {
        const auto block = table({QStringLiteral("| `code` | [l](https://x.y) |")});
        QVERIFY(block->cells[0][0].runs()[0].format.fontFixedPitch());
        QCOMPARE(block->cells[0][1].runs()[0].format.anchorHref(), QStringLiteral("https://x.y"));
    }

    void blankLinesBecomeTopMarginAndReset()
    {
        int remaining = -1;
        const auto block = table({QStringLiteral("| a |")}, 3, &remaining);
        QCOMPARE(block->topMargin, 36.0);
        QCOMPARE(remaining, 0);
        QCOMPARE(block->borderColor.alphaF(), QColor::fromRgbF(0, 0, 0, 0.35f).alphaF());
    }

    void laidOutAsATextTable()
    {
        const MarkdownRendering rendering = renderMarkdown(
            QStringLiteral("intro\n\n\n| a | b |\n|:--|--:|\n| 1 | 22222 |"), kTestMarkdownColors);
        const auto document = rendering.toDocument();
        QTextTable* table = nullptr;
        for (QTextFrame* frame : document->rootFrame()->childFrames())
            table = table ? table : qobject_cast<QTextTable*>(frame);
        QVERIFY(table);
        const QTextTableFormat format = table->format();
        QCOMPARE(table->rows(), 2);
        QCOMPARE(table->columns(), 2);
        QCOMPARE(format.border(), 1.0);
        QCOMPARE(format.cellPadding(), 5.0);
        // Cells overlap their neighbours' one-point borders instead of collapsing them (the
        // same lines, laid out faster).
        QVERIFY(!format.borderCollapse());
        QCOMPARE(format.cellSpacing(), -1.0);
        QCOMPARE(format.headerRowCount(), 1);
        QCOMPARE(format.topMargin(), 24.0);
        QCOMPARE(format.columnWidthConstraints().at(0).type(), QTextLength::PercentageLength);
        QVERIFY(format.columnWidthConstraints().at(0).rawValue() < format.columnWidthConstraints().at(1).rawValue());
        QCOMPARE(table->cellAt(1, 1).firstCursorPosition().block().text(), QStringLiteral("22222"));
        // Colons only mark the separator row; every cell keeps the natural alignment.
        for (int r = 0; r < 2; ++r) {
            for (int c = 0; c < 2; ++c) {
                const Qt::Alignment alignment = table->cellAt(r, c).firstCursorPosition().blockFormat().alignment();
                QVERIFY(!(alignment & (Qt::AlignRight | Qt::AlignHCenter)));
            }
        }
    }

    // Cells keep a bare cell format (the layout copies it many times per cell); the text's runs
    // carry the look, with only the font properties that make it.
    void cellFormatsAreBareAndRunsCarryTheFont()
    {
        const auto document = renderMarkdown(QStringLiteral("| Name | Value |\n|---|---|\n| `code` first | plain |"),
                                             kTestMarkdownColors)
                                  .toDocument();
        QTextTable* table = qobject_cast<QTextTable*>(document->rootFrame()->childFrames().value(0));
        QVERIFY(table);
        for (int r = 0; r < table->rows(); ++r) {
            for (int c = 0; c < table->columns(); ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                QVERIFY(!cell.format().hasProperty(QTextFormat::FontFamilies));
                QVERIFY(!cell.format().hasProperty(QTextFormat::BackgroundBrush));
                const QTextCharFormat run = cell.firstCursorPosition().block().begin().fragment().charFormat();
                QVERIFY(run.hasProperty(QTextFormat::FontFamilies));
                QVERIFY(run.hasProperty(QTextFormat::FontPointSize));
                QCOMPARE(run.fontWeight(), r == 0 ? int(QFont::Bold) : int(QFont::Normal));
                for (int property : {int(QTextFormat::FontStyleName), int(QTextFormat::FontLetterSpacing),
                                     int(QTextFormat::FontWordSpacing), int(QTextFormat::FontKerning),
                                     int(QTextFormat::FontCapitalization), int(QTextFormat::FontHintingPreference)})
                    QVERIFY(!run.hasProperty(property));
            }
        }
        // The code span keeps its own font and background.
        const QTextCharFormat code = table->cellAt(1, 0).firstCursorPosition().block().begin().fragment().charFormat();
        QVERIFY(code.fontFixedPitch());
        QVERIFY(code.hasProperty(QTextFormat::BackgroundBrush));
    }

    // Between two cells and around the table the border is one line one pixel wide.
    void bordersAreSingleLines()
    {
        const MarkdownRendering rendering =
            renderMarkdown(QStringLiteral("| a | b | c |\n|---|---|---|\n| 1 | 2 | 3 |\n| 4 | 5 | 6 |"), kTestMarkdownColors);
        const auto document = rendering.toDocument();
        document->setTextWidth(300);
        QImage image(300, int(document->size().height()) + 2, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        document->drawContents(&painter);
        painter.end();
        image.save(shotPath(QStringLiteral("markdown-table-borders")));
        // Runs of non-white pixels along a row through the middle of the second table row,
        // skipping glyphs: only border runs are one or two pixels wide and far from text.
        const auto borderRuns = [&image](int y) {
            QList<int> widths;
            int run = 0;
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.lightness() < 250) {
                    ++run;
                } else if (run > 0) {
                    widths.append(run);
                    run = 0;
                }
            }
            if (run > 0)
                widths.append(run);
            return widths;
        };
        // A row of pixels just inside the top of the second row: borders only, no glyphs.
        int y = 0;
        while (y < image.height() && image.pixelColor(150, y).lightness() >= 250)
            ++y;
        y += 3;
        const QList<int> runs = borderRuns(y);
        QCOMPARE(runs.size(), 4);
        for (int width : runs)
            QCOMPARE(width, 1);
        // Down the middle of the first column: each horizontal line is one pixel high.
        int lines = 0;
        for (int row = 0; row < image.height(); ++row) {
            if (image.pixelColor(2, row).lightness() < 250 && image.pixelColor(2, row + 1).lightness() >= 250
                && (row == 0 || image.pixelColor(2, row - 1).lightness() >= 250))
                ++lines;
        }
        QCOMPARE(lines, 4);
    }

    // A long table is cut into groups of rows, each its own table: only the first has the header,
    // and all keep the first group's columns and widths, so the columns line up.
    void longTableIsLaidOutInRowGroups()
    {
        const int rows = 2 * kMarkdownTableGroupLines + 10;
        const MarkdownRendering rendering =
            renderMarkdown(QStringLiteral("intro\n\n") + longMarkdownTable(rows, rows - 1), kTestMarkdownColors);
        QCOMPARE(rendering.blocks.size(), size_t(4));
        const MarkdownTableBlock& first = *rendering.blocks[1].table;
        QVERIFY(first.header);
        QVERIFY(!first.continued);
        QCOMPARE(first.topMargin, 12.0);
        QStringList cells = cellTexts(first);
        for (size_t i = 2; i < rendering.blocks.size(); ++i) {
            const MarkdownTableBlock& group = *rendering.blocks[i].table;
            QVERIFY(group.continued);
            QVERIFY(!group.header);
            QCOMPARE(group.topMargin, 0.0);
            QCOMPARE(group.columns, first.columns);
            QCOMPARE(group.widths, first.widths);
            cells += cellTexts(group);
        }
        // Every row once, in order; the long cell of the last row did not widen the first column.
        QCOMPARE(cells.size(), rows + 1);
        QCOMPARE(cells.first(), QStringLiteral("Name|Size"));
        QCOMPARE(cells.at(1), QStringLiteral("r0|0"));
        QCOMPARE(cells.last(), QString(40, QLatin1Char('n')) + QStringLiteral("|%1").arg(rows - 1));
        QCOMPARE(first.widths, markdownTableColumnWidths({{"Name", "Size"}, {"r0", "0"}}, 2));
        // As text, the groups read as one table.
        QString plain = QStringLiteral("intro\n");
        for (const QString& row : cells)
            plain += QString(row).replace(QLatin1Char('|'), QLatin1Char('\t')) + QLatin1Char('\n');
        QCOMPARE(rendering.plainText(), plain);
    }

    // A later group with more columns than the first keeps every cell.
    void widerRowGroupKeepsItsCells()
    {
        const MarkdownRendering rendering =
            renderMarkdown(longMarkdownTable(kMarkdownTableGroupLines + 5, -1, kMarkdownTableGroupLines + 2),
                           kTestMarkdownColors);
        QCOMPARE(rendering.blocks.size(), size_t(2));
        const MarkdownTableBlock& wider = *rendering.blocks[1].table;
        QCOMPARE(rendering.blocks[0].table->columns, 2);
        QCOMPARE(wider.columns, 3);
        QCOMPARE(wider.widths.size(), 3);
        QVERIFY(cellTexts(wider).contains(QStringLiteral("r%1|%1|x").arg(kMarkdownTableGroupLines + 2)));
    }

    // The groups draw as one table: every horizontal line one pixel high, one per row and one
    // below the last, with no gap where one group meets the next.
    void rowGroupsDrawAsOneTable()
    {
        const int rows = kMarkdownTableGroupLines + 4;
        const auto document = renderMarkdown(longMarkdownTable(rows), kTestMarkdownColors).toDocument();
        QCOMPARE(document->rootFrame()->childFrames().size(), 2);
        document->setTextWidth(200);
        QImage image(200, int(document->size().height()) + 2, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        document->drawContents(&painter);
        painter.end();
        image.save(shotPath(QStringLiteral("markdown-table-row-groups")));
        const auto dark = [&image](int y) { return image.pixelColor(0, y).lightness() < 250; };
        int lines = 0;
        int top = -1;
        int bottom = -1;
        for (int y = 0; y + 1 < image.height(); ++y) {
            if (dark(y) && (top < 0))
                top = y;
            if (dark(y))
                bottom = y;
            // The left border runs from the top line to the bottom one without a break.
            if (top >= 0 && !dark(y) && y < image.height() - 2 && dark(y + 1))
                QFAIL(qPrintable(QStringLiteral("the left border breaks at y %1").arg(y)));
        }
        for (int y = top; y <= bottom; ++y) {
            if (image.pixelColor(3, y).lightness() < 250) {
                QVERIFY2(y == bottom || image.pixelColor(3, y + 1).lightness() >= 250,
                         qPrintable(QStringLiteral("a line two pixels high at y %1").arg(y)));
                ++lines;
            }
        }
        QCOMPARE(lines, rows + 2);
    }

    // A table streamed in slices, its cells of changing lengths, is laid out as one table: every
    // row group's columns start where the first group's do, and each group begins where the one
    // before it ends.
    void streamedRowGroupsKeepTheFirstGroupsColumns()
    {
        QString text = QStringLiteral("| Name | Size | State |\n|---|---:|---|\n");
        for (int i = 0; i < 2000; ++i)
            text += QStringLiteral("| file-%1.txt | %2 KB | %3 |\n").arg(i).arg(i * 7919 % 100000).arg(i % 7 ? "ok" : "a longer state");
        MarkdownRenderer renderer(kTestMarkdownColors);
        QTextDocument* document = renderer.document();
        document->setTextWidth(560);
        while (renderer.update(text, MarkdownRenderCache::kRenderBudget) && renderer.pendingLength() > 0)
            document->documentLayout()->documentSize();
        // As the render cache does once the text has stopped changing.
        while (renderer.hasFoldedRows())
            renderer.unfoldRows(MarkdownRenderCache::kUnfoldedGroups);
        QAbstractTextDocumentLayout* layout = document->documentLayout();
        const auto columnEdges = [layout](QTextTable* group) {
            QList<qreal> edges;
            for (int c = 0; c < group->columns(); ++c)
                edges.append(layout->blockBoundingRect(group->cellAt(0, c).firstCursorPosition().block()).left());
            return edges;
        };
        QList<QTextTable*> groups;
        for (QTextFrame* frame : document->rootFrame()->childFrames()) {
            if (auto* group = qobject_cast<QTextTable*>(frame))
                groups.append(group);
        }
        QVERIFY(groups.size() > 2);
        const QList<qreal> first = columnEdges(groups.first());
        QCOMPARE(first.size(), 3);
        for (qsizetype i = 1; i < groups.size(); ++i) {
            QCOMPARE(columnEdges(groups[i]), first);
            const QRectF above = layout->frameBoundingRect(groups[i - 1]);
            const QRectF here = layout->frameBoundingRect(groups[i]);
            QCOMPARE(here.left(), above.left());
            QCOMPARE(here.width(), above.width());
            QVERIFY2(here.top() <= above.bottom() + 0.5, qPrintable(QStringLiteral("a gap above group %1").arg(i)));
        }
        QVERIFY(document->toHtml() == renderMarkdown(text, kTestMarkdownColors).toDocument()->toHtml());
        // A look at where the first group meets the second.
        const QRectF meet = layout->frameBoundingRect(groups[1]);
        QImage image(560, 240, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.translate(0, -(meet.top() - 120));
        document->drawContents(&painter, QRectF(0, meet.top() - 120, 560, 240));
        painter.end();
        image.save(shotPath(QStringLiteral("markdown-table-streamed-groups")));
    }

    // A table of 20,000 rows that arrives in pieces and is rendered in the render cache's slices
    // shows every row, each laid out where it can be seen, and ends as the same text rendered at once.
    void streamedLongTableShowsEveryRow()
    {
        const int rows = 20000;
        const QString text = longMarkdownTable(rows);
        MarkdownRenderer renderer(kTestMarkdownColors);
        QTextDocument* document = renderer.document();
        document->setTextWidth(560);
        for (qsizetype received = 0; received < text.size();) {
            received = std::min(text.size(), received + 3000);
            renderer.update(text.left(received), MarkdownRenderCache::kRenderBudget);
            for (int slice = 0; renderer.pendingLength() > 0 && slice < 10; ++slice)
                renderer.update(text.left(received), MarkdownRenderCache::kRenderBudget);
        }
        while (renderer.pendingLength() > 0)
            renderer.update(text, MarkdownRenderCache::kRenderBudget);
        while (renderer.hasFoldedRows())
            renderer.unfoldRows(MarkdownRenderCache::kUnfoldedGroups);
        int shownRows = 0;
        for (QTextFrame* frame : document->rootFrame()->childFrames()) {
            if (auto* group = qobject_cast<QTextTable*>(frame))
                shownRows += group->rows();
        }
        QCOMPARE(shownRows, rows + 1);
        const auto atOnce = renderMarkdown(text, kTestMarkdownColors).toDocument();
        QCOMPARE(document->toPlainText(), atOnce->toPlainText());
        QVERIFY(document->toHtml() == atOnce->toHtml());
        const QRect whole(QPoint(0, 0), document->documentLayout()->documentSize().toSize());
        const std::optional<ReplyCompleteness::PlacedBlock> outside = ReplyCompleteness::firstBlockOutside(document, whole);
        QVERIFY2(!outside, qPrintable(outside ? outside->text : QString()));
        QCOMPARE(document->findBlock(document->characterCount() - 1).previous().text(), QString::number(rows - 1));
    }

    void columnWidths_data()
    {
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<QList<qreal>>("widths");
        QTest::newRow("one column") << QList<QStringList>{{"abc"}} << QList<qreal>{100.0};
        QTest::newRow("10 and 50") << QList<QStringList>{{QString(10, 'a'), QString(50, 'b')}}
                                   << QList<qreal>{100.0 / 6, 500.0 / 6};
        QTest::newRow("1 and 60") << QList<QStringList>{{"a", QString(60, 'b')}} << QList<qreal>{14.49, 85.51};
        QTest::newRow("1 and 100 capped") << QList<QStringList>{{"a", QString(100, 'b')}} << QList<qreal>{14.49, 85.51};
        QTest::newRow("empty cells count one") << QList<QStringList>{{"", ""}} << QList<qreal>{50.0, 50.0};
        QTest::newRow("graphemes") << QList<QStringList>{{QStringLiteral("e\u0301e\u0301"), "ab"}} << QList<qreal>{50.0, 50.0};
    }

    void columnWidths()
    {
        QFETCH(QList<QStringList>, rows);
        QFETCH(QList<qreal>, widths);
        const QList<qreal> actual = markdownTableColumnWidths(rows, int(widths.size()));
        QCOMPARE(actual.size(), widths.size());
        qreal sum = 0;
        for (int i = 0; i < widths.size(); ++i) {
            QVERIFY2(qAbs(actual[i] - widths[i]) < 0.01, qPrintable(QString::number(actual[i])));
            sum += actual[i];
        }
        QVERIFY(qAbs(sum - 100.0) < 1e-9);
    }
};

KAVO_TEST(TestMarkdownTable)
#include "TestMarkdownTable.moc"

#include "support/ChatFixtures.h"
#include "support/TestRegistry.h"
#include "text/BubbleTextView.h"
#include "text/MarkdownRenderer.h"
#include "text/MarkdownTableFit.h"
#include "text/MarkdownTypeScale.h"
#include "text/SelectableTextHost.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

#include <algorithm>
#include <memory>

namespace {

// German amounts and dates, a long header and a word of code, as a ledger reply has them.
const QString kLedger = QStringLiteral(
    "| Posten | Betrag | Datum | Kostenstellenbezeichnung | Tool |\n"
    "|---|---:|---|---|---|\n"
    "| Miete Wohnung | 1.234,56 € | 03.02.2027 | Haushalt | `grep` |\n"
    "| Strom | 89,10 € | 15.02.2027 | Nebenkosten Haus | `ripgrep` |\n"
    "| Versicherung | 12.345,67 € | 28.02.2027 | Vorsorge | `awk` |\n");

// Long German compounds of 25 to 45 letters, each wider than its column's share.
const QString kCompounds = QStringLiteral(
    "| Begriff | Bedeutung | Stelle |\n"
    "|---|---|---|\n"
    "| Datenübertragungsverordnung | Regelt, wie Daten übertragen werden | Kostenstellenbezeichnung |\n"
    "| Rindfleischetikettierungsüberwachungsaufgaben | Prüft Etiketten | Amt |\n");

QList<QTextTable*> tablesOf(const QTextDocument& document)
{
    QList<QTextTable*> tables;
    for (QTextFrame* frame : document.rootFrame()->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(frame))
            tables.append(table);
    }
    return tables;
}

bool breaksBetweenWords(QChar c)
{
    return c.isSpace() && c != QChar::Nbsp;
}

// The first line of a cell that starts inside a word, as "row,column: before|after", or empty.
QString wordSplitIn(QTextTable& table)
{
    for (int r = 0; r < table.rows(); ++r) {
        for (int c = 0; c < table.columns(); ++c) {
            const QTextTableCell cell = table.cellAt(r, c);
            for (QTextFrame::iterator it = cell.begin(); !it.atEnd(); ++it) {
                const QTextBlock block = it.currentBlock();
                const QTextLayout* layout = block.layout();
                const QString text = block.text();
                for (int i = 1; layout && i < layout->lineCount(); ++i) {
                    const int start = layout->lineAt(i).textStart();
                    if (start > 0 && start < text.size() && !breaksBetweenWords(text[start - 1]) && !breaksBetweenWords(text[start]))
                        return QStringLiteral("%1,%2: %3|%4").arg(r).arg(c).arg(text.left(start), text.mid(start));
                }
            }
        }
    }
    return {};
}

// The widest whitespace-separated word of a cell, in the fonts it is shown in.
qreal widestWordOf(const QTextTableCell& cell, const QTextDocument& document)
{
    qreal widest = 0;
    for (QTextFrame::iterator it = cell.begin(); !it.atEnd(); ++it) {
        qreal word = 0;
        for (QTextBlock::iterator piece = it.currentBlock().begin(); !piece.atEnd(); ++piece) {
            const QTextFragment fragment = piece.fragment();
            const QFontMetricsF metrics(fragment.charFormat().font().resolve(document.defaultFont()));
            const QString text = fragment.text();
            qsizetype start = 0;
            for (qsizetype i = 0; i <= text.size(); ++i) {
                if (i < text.size() && !breaksBetweenWords(text[i]))
                    continue;
                word += metrics.horizontalAdvance(text.mid(start, i - start));
                if (i < text.size()) {
                    widest = std::max(widest, word);
                    word = 0;
                }
                start = i + 1;
            }
        }
        widest = std::max(widest, word);
    }
    return widest;
}

const QString kBefore = QStringLiteral("A paragraph before the table, long enough to wrap at a reply's width.\n\n");
const QString kAfter = QStringLiteral("\nA paragraph after the table, long enough to wrap at a reply's width.");

// Where a cell's text stands, inside its padding.
QRectF cellRect(QTextDocument& document, const QTextTableCell& cell)
{
    return document.documentLayout()->blockBoundingRect(cell.firstCursorPosition().block());
}

struct ShownText
{
    QWidget window;
    SelectableTextHost* host = nullptr;
    std::unique_ptr<MarkdownRenderer> renderer;
};

void show(ShownText& shown, const QString& markdown, int width, const MarkdownTypeScale& scale = {})
{
    shown.renderer = std::make_unique<MarkdownRenderer>(kTestMarkdownColors, scale);
    shown.renderer->update(markdown);
    shown.host = new SelectableTextHost(&shown.window);
    shown.host->setDocument(shown.renderer->sharedDocument());
    shown.host->setGeometry(0, 0, width, shown.host->heightForWidth(width));
    shown.window.resize(width + 40, shown.host->height() + 40);
    shown.window.show();
}

} // namespace

// A table's cells wrap only between words: each column is at least as wide as its widest word,
// and a table whose words need more than the text's width slides sideways in place instead.
class TestTableWordWrapping : public QObject
{
    Q_OBJECT
private slots:
    void cellsBreakOnlyBetweenWords_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<int>("width");
        QTest::addColumn<qreal>("bodySize");
        for (int width : {120, 160, 235, 300, 460, 640, 900})
            QTest::addRow("%d", width) << kLedger << width << 14.0;
        QTest::addRow("235 at a larger type") << kLedger << 235 << 18.0;
        QTest::addRow("460 at a larger type") << kLedger << 460 << 18.0;
        for (int width : {160, 460, 900})
            QTest::addRow("compounds at %d", width) << kCompounds << width << 14.0;
    }

    void cellsBreakOnlyBetweenWords()
    {
        QFETCH(QString, markdown);
        QFETCH(int, width);
        QFETCH(qreal, bodySize);
        ShownText shown;
        show(shown, markdown, width, {bodySize, 3.5});
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        QTextDocument& document = *shown.host->textView()->document();
        QCOMPARE(document.textWidth(), qreal(width));
        document.documentLayout()->documentSize();
        const QList<QTextTable*> tables = tablesOf(document);
        QCOMPARE(tables.size(), 1);
        QTextTable& table = *tables.front();
        const QString split = wordSplitIn(table);
        QVERIFY2(split.isEmpty(), qPrintable(split));
        for (int c = 0; c < table.columns(); ++c) {
            qreal widest = 0;
            for (int r = 0; r < table.rows(); ++r)
                widest = std::max(widest, widestWordOf(table.cellAt(r, c), document));
            const qreal column = document.documentLayout()->blockBoundingRect(table.cellAt(0, c).firstCursorPosition().block()).width();
            QVERIFY2(column >= widest, qPrintable(QStringLiteral("column %1: %2 for a word of %3").arg(c).arg(column).arg(widest)));
        }
    }

    // Where the words fit, the table takes the text's width and no more; where they do not, it is
    // as wide as they need and slides sideways in place, by a bar below the last line: the text
    // around it stays where it is and wraps at the text's width.
    void aTableTooWideForItsWordsSlidesInPlace_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("slides");
        QTest::newRow("narrow") << 160 << true;
        QTest::newRow("a reply beside a side panel") << 235 << true;
        QTest::newRow("wide") << 900 << false;
    }

    void aTableTooWideForItsWordsSlidesInPlace()
    {
        QFETCH(int, width);
        QFETCH(bool, slides);
        ShownText shown;
        show(shown, kBefore + kLedger + kAfter, width);
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        BubbleTextView* view = shown.host->textView();
        QTextDocument& document = *view->document();
        QTextTable& table = *tablesOf(document).front();
        const auto tableSpan = [&] {
            const QRectF first = cellRect(document, table.cellAt(0, 0));
            const QRectF last = cellRect(document, table.cellAt(0, table.columns() - 1));
            return std::make_pair(first.left(), last.right());
        };
        const int textHeight = int(std::ceil(document.documentLayout()->documentSize().height()));
        QScrollBar* bar = view->tableScrollBar();
        // The text itself never scrolls sideways.
        QCOMPARE(view->horizontalScrollBar()->maximum(), 0);
        QVERIFY2(document.size().width() <= view->viewport()->width() + 0.5,
                 qPrintable(QStringLiteral("the text is %1 wide in %2").arg(document.size().width()).arg(view->viewport()->width())));
        if (!slides) {
            QVERIFY(tableSpan().second <= width);
            QCOMPARE(bar->maximum(), 0);
            QVERIFY(!bar->isVisible());
            QCOMPARE(shown.host->height(), textHeight);
            return;
        }
        const auto [left, right] = tableSpan();
        QVERIFY2(right - left > width, qPrintable(QString::number(right - left)));
        QTRY_VERIFY(bar->isVisible());
        // The whole text stands above the bar.
        QCOMPARE(shown.host->height(), textHeight + bar->sizeHint().height());
        QCOMPARE(view->viewport()->height(), textHeight);
        const QRectF before = document.documentLayout()->blockBoundingRect(document.begin());
        const QRectF after = document.documentLayout()->blockBoundingRect(document.lastBlock());
        // A sideways wheel turn slides it; an upright one goes on to the transcript.
        QWheelEvent sideways(QPointF(10, 10), view->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(-120, 0),
                             Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view->viewport(), &sideways);
        QVERIFY(bar->value() > 0);
        QCOMPARE(tableSpan().first, left - bar->value());
        QWheelEvent upright(QPointF(10, 10), view->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120),
                            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view->viewport(), &upright);
        QVERIFY(!upright.isAccepted());
        // Slid to its end, the table's last column ends at the text's edge; the paragraphs stay.
        bar->setValue(bar->maximum());
        const auto [leftAtEnd, rightAtEnd] = tableSpan();
        const qreal edge = width - table.format().cellPadding() - table.format().border();
        QVERIFY2(rightAtEnd <= edge + 0.5 && rightAtEnd > edge - 2,
                 qPrintable(QStringLiteral("the last column ends at %1 in %2").arg(rightAtEnd).arg(width)));
        QCOMPARE(leftAtEnd, left - bar->maximum());
        QCOMPARE(document.documentLayout()->blockBoundingRect(document.begin()), before);
        QCOMPARE(document.documentLayout()->blockBoundingRect(document.lastBlock()), after);
        QCOMPARE(view->horizontalScrollBar()->value(), 0);
        QVERIFY(document.size().width() <= view->viewport()->width() + 0.5);
    }

    // Shown anew (rendered again, as a find's marks do), the text keeps its table where the bar
    // has slid it.
    void aTableRenderedAnewStaysWhereItWasSlid()
    {
        ShownText shown;
        show(shown, kBefore + kLedger + kAfter, 160);
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        BubbleTextView* view = shown.host->textView();
        QScrollBar* bar = view->tableScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        const qreal left = cellRect(*view->document(), tablesOf(*view->document()).front()->cellAt(0, 0)).left();
        bar->setValue(bar->maximum());
        MarkdownRenderer again(kTestMarkdownColors);
        again.update(kBefore + kLedger + kAfter);
        shown.host->setDocument(again.sharedDocument());
        QTRY_COMPARE(view->document(), again.sharedDocument().get());
        QCoreApplication::processEvents();
        QCOMPARE(bar->value(), bar->maximum());
        QTextDocument& document = *view->document();
        QCOMPARE(cellRect(document, tablesOf(document).front()->cellAt(0, 0)).left(), left - bar->value());
        shown.host->setDocument(shown.renderer->sharedDocument());
    }

    // The columns follow the text's width: made wider, a squeezed table gives its columns their
    // shares again.
    void columnsFollowTheWidth()
    {
        ShownText shown;
        show(shown, kLedger, 160);
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        QTextTable* table = tablesOf(*shown.host->textView()->document()).front();
        QCOMPARE(table->format().columnWidthConstraints().front().type(), QTextLength::FixedLength);
        shown.host->setGeometry(0, 0, 2000, shown.host->heightForWidth(2000));
        const std::unique_ptr<QTextDocument> rendered = renderMarkdown(kLedger, kTestMarkdownColors).toDocument();
        QCOMPARE(table->format().columnWidthConstraints(), tablesOf(*rendered).front()->format().columnWidthConstraints());
        QCOMPARE(table->format().columnWidthConstraints().front().type(), QTextLength::PercentageLength);
        QVERIFY(!shown.host->textView()->tableScrollBar()->isVisible());
    }

    // A long table is laid out in row groups: a wide word further down widens its column in
    // every group, so the columns stay in line.
    void rowGroupsKeepTheirColumnsInLine()
    {
        QString markdown = QStringLiteral("| Nr | Text |\n|---|---|\n");
        for (int i = 0; i < 150; ++i)
            markdown += i == 120 ? QStringLiteral("| Donaudampfschifffahrt | x |\n") : QStringLiteral("| %1 | a b c |\n").arg(i);
        ShownText shown;
        show(shown, markdown, 200);
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        QTextDocument& document = *shown.host->textView()->document();
        const QList<QTextTable*> tables = tablesOf(document);
        QVERIFY(tables.size() > 2);
        for (QTextTable* table : tables) {
            QCOMPARE(table->format().columnWidthConstraints(), tables.front()->format().columnWidthConstraints());
            const QString split = wordSplitIn(*table);
            QVERIFY2(split.isEmpty(), qPrintable(split));
        }
    }

    // A shown table whose type is made larger measures its words again in the size they are
    // shown in, at once.
    void aShownTableSizedAnewKeepsItsWords_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<int>("width");
        QTest::newRow("compounds, narrow") << kCompounds << 300;
        QTest::newRow("compounds, wide") << kCompounds << 640;
        QTest::newRow("ledger") << kLedger << 460;
    }

    void aShownTableSizedAnewKeepsItsWords()
    {
        QFETCH(QString, markdown);
        QFETCH(int, width);
        ShownText shown;
        show(shown, markdown, width);
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        QTextDocument& document = *shown.host->textView()->document();
        scaleRenderedText(document, {26.0, 3.5});
        document.documentLayout()->documentSize();
        for (QTextTable* table : tablesOf(document)) {
            const QString split = wordSplitIn(*table);
            QVERIFY2(split.isEmpty(), qPrintable(split));
        }
    }

    void columnWidths_data()
    {
        QTest::addColumn<QList<qreal>>("shares");
        QTest::addColumn<QList<qreal>>("minimums");
        QTest::addColumn<qreal>("available");
        QTest::addColumn<QList<qreal>>("widths");
        QTest::newRow("shares fit") << QList<qreal>{50, 50} << QList<qreal>{20, 20} << 200.0 << QList<qreal>{100, 100};
        QTest::newRow("one held, the other takes the rest")
            << QList<qreal>{80, 20} << QList<qreal>{20, 60} << 200.0 << QList<qreal>{140, 60};
        QTest::newRow("held ones make others fall below theirs")
            << QList<qreal>{60, 30, 10} << QList<qreal>{10, 50, 40} << 120.0 << QList<qreal>{30, 50, 40};
        QTest::newRow("too narrow for the words") << QList<qreal>{50, 50} << QList<qreal>{80, 90} << 120.0
                                                  << QList<qreal>{80, 90};
    }

    void columnWidths()
    {
        QFETCH(QList<qreal>, shares);
        QFETCH(QList<qreal>, minimums);
        QFETCH(qreal, available);
        QFETCH(QList<qreal>, widths);
        QCOMPARE(MarkdownTableFit::columnWidths(shares, minimums, available), widths);
    }
};

KAVO_TEST(TestTableWordWrapping)
#include "TestTableWordWrapping.moc"

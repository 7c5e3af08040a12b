#include "support/ChatFixtures.h"
#include "support/CopyingBubbleView.h"
#include "support/TestRegistry.h"
#include "text/FoldedTableRows.h"
#include "text/MarkdownRenderCache.h"
#include "text/MarkdownRenderer.h"
#include "text/MarkdownTable.h"
#include "text/MarkdownTypeScale.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QTest>
#include <QTextDocument>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextTable>
#include <QUuid>

#include <cstdlib>
#include <memory>

namespace {

// Rows of changing lengths, with styled cells, a link and an empty cell now and then.
QString foldingTable(int rows)
{
    QString text = QStringLiteral("Files:\n\n| Name | Size | State |\n|---|---:|---|\n");
    for (int i = 0; i < rows; ++i) {
        const QString state = i % 11 == 0 ? QString() : i % 7 == 0 ? QStringLiteral("a **longer** state that wraps in a narrow column") : QStringLiteral("`ok`");
        const QString name = i % 13 == 0 ? QStringLiteral("[file-%1](https://example.com/%1)").arg(i) : QStringLiteral("file-%1.txt").arg(i);
        text += QStringLiteral("| %1 | %2 KB | %3 |\n").arg(name).arg(i * 7919 % 100000).arg(state);
    }
    return text;
}

// The text rendered by the cache's slices until all of it is shown, its rows left folded.
void streamInSlices(MarkdownRenderer& renderer, const QString& text)
{
    for (qsizetype received = 0; received < text.size();) {
        received = std::min(text.size(), received + 1500);
        renderer.update(text.left(received), MarkdownRenderCache::kRenderBudget);
        renderer.document()->documentLayout()->documentSize();
    }
    while (renderer.pendingLength() > 0)
        renderer.update(text, MarkdownRenderCache::kRenderBudget);
}

int tableRows(const QTextDocument& document)
{
    int rows = 0;
    for (QTextFrame* frame : document.rootFrame()->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(frame))
            rows += table->rows();
    }
    return rows;
}

QImage drawn(QTextDocument& document, const QRectF& area)
{
    QImage image(area.size().toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.translate(-area.topLeft());
    document.drawContents(&painter, area);
    return image;
}

// Alike to the eye: the same ink in every 4-pixel square (text drawn a fraction of a pixel apart
// is smoothed differently).
bool looksAlike(const QImage& a, const QImage& b)
{
    const QImage x = a.scaled(a.size() / 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage y = b.scaled(b.size() / 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    for (int row = 0; row < x.height(); ++row) {
        for (int column = 0; column < x.width(); ++column) {
            const QColor p = x.pixelColor(column, row);
            const QColor q = y.pixelColor(column, row);
            if (std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue()) > 96)
                return false;
        }
    }
    return true;
}

QString copiedWhole(QTextDocument& document)
{
    const qreal width = document.textWidth();
    CopyingBubbleView view;
    view.setDocument(&document);
    view.selectAll();
    std::unique_ptr<QMimeData> data(view.createMimeDataFromSelection());
    view.setDocument(nullptr);
    document.setTextWidth(width);
    return data->text();
}

} // namespace

// A long table that grows keeps its finished row groups out of the document being edited, each
// drawn from a document of its own, and puts them back once its text stops changing: folded, it
// measures, draws and copies as the rows in place would, and unfolded it is the text rendered at once.
class TestFoldedTableRows : public QObject
{
    Q_OBJECT
private slots:
    void foldedRowsLookAsInPlace_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<qreal>("bodySize");
        QTest::newRow("bubble width") << qreal(560) << qreal(14);
        QTest::newRow("narrow, cells wrap") << qreal(240) << qreal(14);
        QTest::newRow("larger type") << qreal(560) << qreal(18);
    }

    void foldedRowsLookAsInPlace()
    {
        QFETCH(qreal, width);
        QFETCH(qreal, bodySize);
        const MarkdownTypeScale scale{bodySize, bodySize / 4};
        const int rows = 12 * kMarkdownTableGroupLines;
        const QString text = foldingTable(rows);
        MarkdownRenderer renderer(kTestMarkdownColors, scale);
        renderer.document()->setTextWidth(width);
        streamInSlices(renderer, text);
        QTextDocument& folded = *renderer.document();
        QVERIFY(renderer.hasFoldedRows());
        // Only the first and the last group stay tables.
        QVERIFY(tableRows(folded) < 2 * kMarkdownTableGroupLines);

        MarkdownRenderer inPlaceRenderer(kTestMarkdownColors, scale);
        QTextDocument& inPlace = *inPlaceRenderer.update(text);
        QVERIFY(!inPlaceRenderer.hasFoldedRows());
        inPlace.setTextWidth(width);
        QCOMPARE(tableRows(inPlace), rows + 1);

        const QSizeF size = inPlace.documentLayout()->documentSize();
        QCOMPARE(folded.documentLayout()->documentSize(), size);
        // Each folded group's rows stand exactly where they would in place.
        int foldedGroups = 0;
        for (QTextBlock holder = folded.begin(); holder.isValid(); holder = holder.next()) {
            const QTextDocument* group = holder.length() == 2
                ? FoldedTableRows::rowsFor(folded, holder.begin().fragment().charFormat())
                : nullptr;
            if (!group)
                continue;
            ++foldedGroups;
            const qreal top = folded.documentLayout()->blockBoundingRect(holder).top();
            for (QTextBlock cell = group->begin(); cell.isValid(); cell = cell.next()) {
                if (!cell.text().startsWith(QStringLiteral("file-")))
                    continue;
                const QTextBlock there = inPlace.findBlock(inPlace.find(cell.text()).selectionStart());
                QCOMPARE(group->documentLayout()->blockBoundingRect(cell).translated(0, top),
                         inPlace.documentLayout()->blockBoundingRect(there));
            }
        }
        QVERIFY(foldedGroups >= 10);
        // The first group's end, a stretch of folded groups and the last group's start.
        const qreal middle = size.height() / 2;
        for (const QRectF& area : {QRectF(0, 0, width, 1600), QRectF(0, middle - 800, width, 1600),
                                   QRectF(0, size.height() - 1600, width, 1600)}) {
            QVERIFY2(looksAlike(drawn(folded, area), drawn(inPlace, area)),
                     qPrintable(QStringLiteral("differs at %1").arg(area.top())));
        }
        QCOMPARE(copiedWhole(folded), copiedWhole(inPlace));

        int steps = 0;
        while (renderer.hasFoldedRows()) {
            renderer.unfoldRows(MarkdownRenderCache::kUnfoldedGroups);
            QCOMPARE(folded.documentLayout()->documentSize(), size);
            ++steps;
        }
        QVERIFY(steps > 1);
        QCOMPARE(tableRows(folded), rows + 1);
        QVERIFY(folded.toHtml() == inPlace.toHtml());
    }

    // Whatever changes in a text whose rows are folded, the rows come back as that text's.
    void changedTextUnfoldsAsItsOwn_data()
    {
        QTest::addColumn<QString>("changed");
        QTest::addColumn<int>("unfoldedFirst"); // groups put back in place before the change
        const QString text = foldingTable(10 * kMarkdownTableGroupLines);
        const QString renamed = QString(text).replace(QStringLiteral("file-100.txt"), QStringLiteral("renamed"));
        QTest::newRow("a row inside a folded group") << renamed << 0;
        QTest::newRow("a row inside a group put back") << renamed << 4;
        QTest::newRow("table cut short") << text.left(text.indexOf(QStringLiteral("file-300.txt")) - 2) << 0;
        QTest::newRow("text after the table") << text + QStringLiteral("\nThat is all.\n") << 2;
        QTest::newRow("all new") << foldingTable(5 * kMarkdownTableGroupLines).replace(QStringLiteral("KB"), QStringLiteral("MB")) << 6;
    }

    void changedTextUnfoldsAsItsOwn()
    {
        QFETCH(QString, changed);
        QFETCH(int, unfoldedFirst);
        MarkdownRenderer renderer(kTestMarkdownColors);
        renderer.document()->setTextWidth(560);
        streamInSlices(renderer, foldingTable(10 * kMarkdownTableGroupLines));
        QVERIFY(renderer.hasFoldedRows());
        if (unfoldedFirst > 0)
            renderer.unfoldRows(unfoldedFirst);
        streamInSlices(renderer, changed);
        // What was written again folds again.
        QVERIFY(renderer.hasFoldedRows());
        const auto atOnce = renderMarkdown(changed, kTestMarkdownColors).toDocument();
        atOnce->setTextWidth(560);
        QCOMPARE(renderer.document()->documentLayout()->documentSize(), atOnce->documentLayout()->documentSize());
        QCOMPARE(copiedWhole(*renderer.document()), copiedWhole(*atOnce));
        // Without a budget the rows are put back at once.
        renderer.update(changed);
        QVERIFY(!renderer.hasFoldedRows());
        QVERIFY(renderer.document()->toHtml() == atOnce->toHtml());
    }

    // The cache keeps the rows folded while the reply streams and puts them back, a few groups
    // a call, once it has ended.
    void cacheUnfoldsAfterTheReplyEnds()
    {
        const QString text = foldingTable(20 * kMarkdownTableGroupLines);
        MarkdownRenderCache cache;
        const QUuid id = QUuid::createUuid();
        std::shared_ptr<QTextDocument> document;
        for (qsizetype received = 0; received < text.size();) {
            received = std::min(text.size(), received + 4000);
            document = cache.document(id, text.left(received), kTestMarkdownColors, {}, true);
            while (cache.isCatchingUp(id))
                cache.document(id, text.left(received), kTestMarkdownColors, {}, true);
        }
        QVERIFY(tableRows(*document) < 3 * kMarkdownTableGroupLines);
        int calls = 0;
        do {
            QCOMPARE(cache.document(id, text, kTestMarkdownColors, {}, false), document);
            ++calls;
        } while (cache.isCatchingUp(id));
        QVERIFY(calls > 1);
        QVERIFY(document->toHtml() == renderMarkdown(text, kTestMarkdownColors).toDocument()->toHtml());
    }
};

KAVO_TEST(TestFoldedTableRows)
#include "TestFoldedTableRows.moc"

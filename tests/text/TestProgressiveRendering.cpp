#include "support/TestRegistry.h"
#include "text/MarkdownRenderCache.h"
#include "text/MarkdownRenderer.h"
#include "text/MarkdownTypeScale.h"

#include <QAbstractTextDocumentLayout>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QUuid>

#include <memory>

namespace {

const MarkdownColors kProgressiveColors{QColor(20, 20, 20), QColor(0, 90, 200), QColor(0, 0, 0, 26)};

QString longFinishedReply(qsizetype length)
{
    QString text;
    for (int i = 0; text.size() < length; ++i)
        text += QStringLiteral("Paragraph %1 with **bold** and `code` words.\n\n").arg(i);
    return text;
}

} // namespace

// A long text that arrives whole is rendered a slice per call, as a streaming reply is, and ends
// up as the rendering of the whole text; a short one is rendered at once.
class TestProgressiveRendering : public QObject
{
    Q_OBJECT
private slots:
    void longFinishedTextRendersInSlices_data()
    {
        QTest::addColumn<qsizetype>("length");
        QTest::addColumn<bool>("sliced");
        QTest::newRow("short") << qsizetype(20'000) << false;
        QTest::newRow("long") << qsizetype(300'000) << true;
    }

    void longFinishedTextRendersInSlices()
    {
        QFETCH(qsizetype, length);
        QFETCH(bool, sliced);
        const QString markdown = longFinishedReply(length);
        MarkdownRenderCache cache;
        const QUuid id = QUuid::createUuid();
        std::shared_ptr<QTextDocument> document = cache.document(id, markdown, kProgressiveColors);
        QCOMPARE(cache.isCatchingUp(id), sliced);
        int calls = 1;
        while (cache.isCatchingUp(id) && calls < 10'000) {
            document = cache.document(id, markdown, kProgressiveColors);
            ++calls;
        }
        QVERIFY(!cache.isCatchingUp(id));
        if (sliced)
            QVERIFY(calls >= length / MarkdownRenderCache::kRenderBudget);
        const std::unique_ptr<QTextDocument> whole = renderMarkdown(markdown, kProgressiveColors).toDocument();
        QCOMPARE(document->toPlainText(), whole->toPlainText());

        // Asked again once whole, it is neither rendered again nor sliced.
        const int renders = cache.fullRenderCount();
        QCOMPARE(cache.document(id, markdown, kProgressiveColors), document);
        QVERIFY(!cache.isCatchingUp(id));
        QCOMPARE(cache.fullRenderCount(), renders);
    }

    void longParagraphGrowsWhereItGrew_data()
    {
        QTest::addColumn<QString>("paragraph");
        QTest::addColumn<qreal>("bodySize");
        QString unbroken;
        for (int i = 0; unbroken.size() < 60'000; ++i)
            unbroken += QString::number(i * 7919 % 100000, 36);
        QTest::newRow("without white space") << unbroken << qreal(14);
        QTest::newRow("words") << QStringLiteral("some words of a long paragraph ").repeated(2'000) << qreal(14);
        QTest::newRow("styled words") << QStringLiteral("a **bold** and `code` word ").repeated(2'000) << qreal(14);
        QTest::newRow("styled words, larger type") << QStringLiteral("a **bold** and `code` word ").repeated(2'000) << qreal(17);
    }

    // A long paragraph rendered slice by slice is written only where it grew: every edit starts
    // at the last block, the one being written, never in a block laid out before it nor at the
    // end of its text (either would be laid out again for nothing); while it catches up nothing
    // shows below the text rendered so far, and it ends up as the paragraph rendered at once,
    // block by block.
    void longParagraphGrowsWhereItGrew()
    {
        QFETCH(QString, paragraph);
        QFETCH(qreal, bodySize);
        const QString markdown = QStringLiteral("Intro line.\n\n") + paragraph + QStringLiteral("\n\nLast line.");
        const MarkdownTypeScale scale{bodySize, 3.5};
        MarkdownRenderer renderer(kProgressiveColors, scale);
        QTextDocument* document = renderer.document();
        // Laid out as a bubble shows it (a document reports its changes once it has a layout).
        document->setTextWidth(560);
        renderer.update(markdown, MarkdownRenderCache::kRenderBudget);
        document->documentLayout()->documentSize();
        int lastBlockStart = document->lastBlock().position();
        int editsIntoShownBlocks = 0;
        connect(document, &QTextDocument::contentsChange, this, [&](int position, int, int) {
            if (position != lastBlockStart)
                ++editsIntoShownBlocks;
        });
        int calls = 1;
        while (renderer.pendingLength() > 0 && calls < 10'000) {
            lastBlockStart = document->lastBlock().position();
            renderer.update(markdown, MarkdownRenderCache::kRenderBudget);
            const qreal height = document->documentLayout()->documentSize().height();
            // An empty block at the end while it catches up takes no room: the document is as
            // tall as what it shows.
            if (document->lastBlock().text().isEmpty()) {
                const std::unique_ptr<QTextDocument> shown = renderer.rendering().toDocument();
                scaleRenderedText(*shown, scale);
                shown->setTextWidth(560);
                QCOMPARE(height, shown->documentLayout()->documentSize().height());
            }
            ++calls;
        }
        QCOMPARE(renderer.pendingLength(), qsizetype(0));
        QVERIFY(calls >= markdown.size() / MarkdownRenderCache::kRenderBudget);
        QCOMPARE(editsIntoShownBlocks, 0);
        verifyRenderedAtOnce(*document, markdown, scale);
    }

    void paragraphCaughtUpOtherwiseEndsAsRenderedAtOnce_data()
    {
        QTest::addColumn<QString>("next");
        QTest::addColumn<qsizetype>("budget");
        const QString paragraph = QStringLiteral("some words of a long paragraph ").repeated(1'000);
        const QString markdown = QStringLiteral("Intro line.\n\n") + paragraph;
        QTest::newRow("rest at once") << markdown << qsizetype(-1);
        QTest::newRow("cut back into the block held back") << markdown.first(9'000) << MarkdownRenderCache::kRenderBudget;
        // An empty text stands for the text shown so far.
        QTest::newRow("cut back to what shows") << QString() << MarkdownRenderCache::kRenderBudget;
        QTest::newRow("cut back to the intro") << QStringLiteral("Intro line.") << MarkdownRenderCache::kRenderBudget;
        QTest::newRow("changed above") << QStringLiteral("Intro, changed.\n\n") + paragraph << qsizetype(-1);
        QTest::newRow("a table after it") << markdown.first(12'000) + QStringLiteral("\n\n| a | b |\n|---|---|\n| 1 | 2 |")
                                          << qsizetype(-1);
    }
    // A paragraph caught up slice by slice, then given the rest at once, cut back or changed,
    // reads as the new text rendered at once.
    void paragraphCaughtUpOtherwiseEndsAsRenderedAtOnce()
    {
        QFETCH(QString, next);
        QFETCH(qsizetype, budget);
        const QString markdown = QStringLiteral("Intro line.\n\n") + QStringLiteral("some words of a long paragraph ").repeated(1'000);
        MarkdownRenderer renderer(kProgressiveColors);
        renderer.document()->setTextWidth(560);
        for (int i = 0; i < 6; ++i) {
            renderer.update(markdown, MarkdownRenderCache::kRenderBudget);
            renderer.document()->documentLayout()->documentSize();
        }
        QVERIFY(renderer.pendingLength() > 0);
        // An empty block waits at the end for the block held back.
        QVERIFY(renderer.document()->lastBlock().text().isEmpty());
        if (next.isEmpty())
            next = markdown.first(markdown.size() - renderer.pendingLength());
        // Caught up by budget, the new text goes on in slices to its end.
        renderer.update(next, budget);
        for (int calls = 0; renderer.pendingLength() > 0 && calls < 1'000; ++calls)
            renderer.update(next, budget);
        QCOMPARE(renderer.pendingLength(), qsizetype(0));
        verifyRenderedAtOnce(*renderer.document(), next, {});
    }

private:
    // `document` holds what `markdown` renders to at once: each block's text and formats, and
    // each run's text and format.
    static void verifyRenderedAtOnce(const QTextDocument& document, const QString& markdown, const MarkdownTypeScale& scale)
    {
        const std::unique_ptr<QTextDocument> whole = renderMarkdown(markdown, kProgressiveColors).toDocument();
        scaleRenderedText(*whole, scale);
        QCOMPARE(document.blockCount(), whole->blockCount());
        for (QTextBlock a = document.begin(), b = whole->begin(); a.isValid() && b.isValid(); a = a.next(), b = b.next()) {
            QCOMPARE(a.text(), b.text());
            QVERIFY(a.blockFormat() == b.blockFormat());
            QVERIFY(a.charFormat() == b.charFormat());
            auto fragmentA = a.begin();
            auto fragmentB = b.begin();
            for (; !fragmentA.atEnd() && !fragmentB.atEnd(); ++fragmentA, ++fragmentB) {
                QCOMPARE(fragmentA.fragment().text(), fragmentB.fragment().text());
                QVERIFY(fragmentA.fragment().charFormat() == fragmentB.fragment().charFormat());
            }
            QVERIFY(fragmentA.atEnd() && fragmentB.atEnd());
        }
    }
};

KAVO_TEST(TestProgressiveRendering)
#include "TestProgressiveRendering.moc"

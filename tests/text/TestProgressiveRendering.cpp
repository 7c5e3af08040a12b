#include "support/TestRegistry.h"
#include "text/MarkdownRenderCache.h"
#include "text/MarkdownRenderer.h"

#include <QAbstractTextDocumentLayout>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QUuid>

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
        QString unbroken;
        for (int i = 0; unbroken.size() < 60'000; ++i)
            unbroken += QString::number(i * 7919 % 100000, 36);
        QTest::newRow("without white space") << unbroken;
        QTest::newRow("words") << QStringLiteral("some words of a long paragraph ").repeated(2'000);
        QTest::newRow("styled words") << QStringLiteral("a **bold** and `code` word ").repeated(2'000);
    }

    // A long paragraph rendered slice by slice is written only where it grew: no edit reaches
    // into a block shown before it (laid out again for nothing), and it ends up as the paragraph
    // rendered at once, block by block.
    void longParagraphGrowsWhereItGrew()
    {
        QFETCH(QString, paragraph);
        const QString markdown = QStringLiteral("Intro line.\n\n") + paragraph + QStringLiteral("\n\nLast line.");
        MarkdownRenderer renderer(kProgressiveColors);
        QTextDocument* document = renderer.document();
        // Laid out as a bubble shows it (a document reports its changes once it has a layout).
        document->setTextWidth(560);
        renderer.update(markdown, MarkdownRenderCache::kRenderBudget);
        document->documentLayout()->documentSize();
        int lastBlockStart = document->lastBlock().position();
        int editsIntoShownBlocks = 0;
        connect(document, &QTextDocument::contentsChange, this, [&](int position, int, int) {
            if (position < lastBlockStart)
                ++editsIntoShownBlocks;
        });
        int calls = 1;
        while (renderer.pendingLength() > 0 && calls < 10'000) {
            lastBlockStart = document->lastBlock().position();
            renderer.update(markdown, MarkdownRenderCache::kRenderBudget);
            document->documentLayout()->documentSize();
            ++calls;
        }
        QCOMPARE(renderer.pendingLength(), qsizetype(0));
        QVERIFY(calls >= markdown.size() / MarkdownRenderCache::kRenderBudget);
        QCOMPARE(editsIntoShownBlocks, 0);
        const std::unique_ptr<QTextDocument> whole = renderMarkdown(markdown, kProgressiveColors).toDocument();
        QCOMPARE(document->blockCount(), whole->blockCount());
        for (QTextBlock a = document->begin(), b = whole->begin(); a.isValid() && b.isValid(); a = a.next(), b = b.next()) {
            QCOMPARE(a.text(), b.text());
            QVERIFY(a.blockFormat() == b.blockFormat());
            QVERIFY(a.charFormat() == b.charFormat());
        }
    }
};

KAVO_TEST(TestProgressiveRendering)
#include "TestProgressiveRendering.moc"

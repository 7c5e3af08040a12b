#include "support/TestRegistry.h"
#include "text/MarkdownRenderCache.h"
#include "text/MarkdownRenderer.h"

#include <QTest>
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
};

KAVO_TEST(TestProgressiveRendering)
#include "TestProgressiveRendering.moc"

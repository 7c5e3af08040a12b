#include "chat/bubbles/MarkdownMessageText.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "text/BubbleTextView.h"
#include "text/FoldedTableRows.h"
#include "text/MarkdownRenderCache.h"
#include "text/MarkdownRenderer.h"
#include "text/SelectableTextHost.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QCoreApplication>
#include <QPixmap>
#include <QTextCursor>
#include <QGuiApplication>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QWidget>

namespace {

const QColor kDark(20, 20, 20);
const QColor kWhite(Qt::white);
const QColor kWarmLink(255, 200, 115);

struct Run
{
    QString text;
    QTextCharFormat format;
};

QList<Run> runsOf(const QTextDocument& document)
{
    QList<Run> runs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it)
            runs.append({it.fragment().text(), it.fragment().charFormat()});
    }
    return runs;
}

Run runWith(const QTextDocument& document, const QString& text)
{
    for (const Run& run : runsOf(document)) {
        if (run.text.contains(text))
            return run;
    }
    return {};
}

bool near(qreal a, qreal b)
{
    return qAbs(a - b) < 0.006;
}

// `markdown` streamed into `view` through `cache` in pieces of `piece` characters; the content
// as last shown, still streaming.
MarkdownMessageText::Content streamedInPieces(MarkdownMessageText& view, MarkdownRenderCache& cache,
                                              const QString& markdown, qsizetype piece)
{
    MarkdownMessageText::Content content;
    content.textColor = kDark;
    content.linkColor = kWarmLink;
    content.isStreaming = true;
    content.cache = &cache;
    content.messageID = QUuid::createUuid();
    for (qsizetype received = 0; received < markdown.size();) {
        received = std::min(markdown.size(), received + piece);
        content.markdown = markdown.left(received);
        view.setContent(content);
    }
    return content;
}

} // namespace

class TestMarkdownMessageText : public QObject
{
    Q_OBJECT
private slots:
    void preRenderedContentTakesTheBubbleColours()
    {
        const QString markdown = QStringLiteral("plain [link](https://x.y) `code`\n\n> quoted\n\n- [x] done");
        MarkdownMessageText::Content content;
        content.markdown = markdown;
        content.renderedContent = renderMarkdownAttributedString(markdown, kDark, QColor(0, 0, 255), QColor(200, 200, 200));
        content.textColor = kWhite;
        content.linkColor = kWarmLink;
        const auto document = MarkdownMessageText::displayText(content);
        QCOMPARE(runWith(*document, "plain").format.foreground().color(), kWhite);
        QCOMPARE(runWith(*document, "link").format.foreground().color(), kWarmLink);
        const Run code = runWith(*document, "code");
        QCOMPARE(code.format.foreground().color(), kWhite);
        QCOMPARE(code.format.background().color(), quaternaryLabelColor(KavoAppearance::Light));
        // Dimming survives: quotes at 0.7, done items at 0.55, struck runs get a strikethrough colour.
        const QColor quote = runWith(*document, "quoted").format.foreground().color();
        QCOMPARE(quote.rgb(), kWhite.rgb());
        QVERIFY(near(quote.alphaF(), 0.7));
        const Run done = runWith(*document, "done");
        QVERIFY(near(done.format.foreground().color().alphaF(), 0.55));
        QVERIFY(near(done.format.colorProperty(MarkdownStyledText::StrikethroughColor).alphaF(), 0.3));
    }

    void emptyPreRenderedContentFallsBackToMarkdown()
    {
        MarkdownMessageText::Content content;
        content.markdown = QStringLiteral("**fresh**");
        content.renderedContent = QTextDocumentFragment();
        content.textColor = kDark;
        content.linkColor = kWarmLink;
        QCOMPARE(MarkdownMessageText::displayText(content)->toPlainText(), QStringLiteral("fresh"));
    }

    void typeScale_data()
    {
        QTest::addColumn<qreal>("bodySize");
        QTest::addColumn<qreal>("lineSpacing");
        QTest::addColumn<qreal>("body");
        QTest::addColumn<qreal>("heading");
        QTest::addColumn<qreal>("code");
        QTest::addColumn<qreal>("paragraphSpacing");
        QTest::addColumn<qreal>("lineHeight");
        QTest::newRow("default") << 14.0 << 3.5 << 14.0 << 22.0 << 13.0 << 8.0 << 3.5;
        QTest::newRow("16") << 16.0 << 3.5 << 16.0 << 25.14 << 14.86 << 8.0 * 16 / 14 << 3.5;
        QTest::newRow("double line spacing") << 14.0 << 7.0 << 14.0 << 22.0 << 13.0 << 8.0 << 7.0;
    }

    void typeScale()
    {
        QFETCH(qreal, bodySize);
        QFETCH(qreal, lineSpacing);
        QFETCH(qreal, body);
        QFETCH(qreal, heading);
        QFETCH(qreal, code);
        QFETCH(qreal, paragraphSpacing);
        QFETCH(qreal, lineHeight);
        MarkdownMessageText::Content content;
        content.markdown = QStringLiteral("# Title\n\nbody `code`");
        content.textColor = kDark;
        content.linkColor = kWarmLink;
        content.typeScale = {bodySize, lineSpacing};
        for (bool preRendered : {false, true}) {
            if (preRendered)
                content.renderedContent = renderMarkdownAttributedString(content.markdown, kDark, kWarmLink, Qt::gray);
            const auto document = MarkdownMessageText::displayText(content);
            QVERIFY(near(MarkdownFonts::points(runWith(*document, "Title").format.font()), heading));
            QVERIFY(near(MarkdownFonts::points(runWith(*document, "body").format.font()), body));
            QVERIFY(near(MarkdownFonts::points(runWith(*document, "code").format.font()), code));
            const QTextBlockFormat bodyFormat = document->findBlockByNumber(1).blockFormat();
            QVERIFY2(qAbs(bodyFormat.bottomMargin() - paragraphSpacing) < 1e-9, qPrintable(QString::number(bodyFormat.bottomMargin())));
            QCOMPARE(bodyFormat.lineHeight(), lineHeight);
        }
    }

    void streamingFlagDoesNotChangeTheText()
    {
        MarkdownMessageText::Content content;
        content.markdown = QStringLiteral("a *b*");
        content.textColor = kDark;
        content.linkColor = kWarmLink;
        const QString html = MarkdownMessageText::displayText(content)->toHtml();
        content.isStreaming = true;
        QCOMPARE(MarkdownMessageText::displayText(content)->toHtml(), html);
    }

    void cacheRendersEachMessageOnce()
    {
        MarkdownRenderCache cache(2);
        const MarkdownColors colors{kDark, kWarmLink, Qt::gray};
        const QUuid a = QUuid::createUuid();
        const QUuid b = QUuid::createUuid();
        const QUuid c = QUuid::createUuid();
        const auto first = cache.document(a, QStringLiteral("one"), colors);
        QCOMPARE(cache.document(a, QStringLiteral("one"), colors), first);
        QCOMPARE(cache.fullRenderCount(), 1);
        // Other colours or scale render again.
        QVERIFY(cache.document(a, QStringLiteral("one"), {kWhite, kWarmLink, Qt::gray}) != first);
        QCOMPARE(cache.fullRenderCount(), 2);
        // Bounded: the least recently used entry goes.
        cache.document(b, QStringLiteral("two"), colors);
        cache.document(c, QStringLiteral("three"), colors);
        QCOMPARE(cache.size(), 2);
        const int renders = cache.fullRenderCount();
        cache.document(a, QStringLiteral("one"), colors);
        QCOMPARE(cache.fullRenderCount(), renders + 1);
    }

    // A streaming entry is updated without hashing its text; when the reply finishes with the
    // same text it keeps the document it streamed into.
    void streamingEntryFinishesWithItsDocument()
    {
        MarkdownRenderCache cache;
        const MarkdownColors colors{kDark, kWarmLink, Qt::gray};
        const QUuid id = QUuid::createUuid();
        const QString whole = QStringLiteral("Hello **world** and more");
        const auto streaming = cache.document(id, QStringLiteral("Hello **wor"), colors, {}, true);
        QCOMPARE(cache.document(id, whole, colors, {}, true), streaming);
        QCOMPARE(cache.document(id, whole, colors, {}, false), streaming);
        QCOMPARE(cache.document(id, whole, colors, {}, false), streaming);
        QCOMPARE(cache.fullRenderCount(), 1);
        QCOMPARE(streaming->toPlainText(), QStringLiteral("Hello world and more"));
        // Text that changed after the end renders again.
        QCOMPARE(cache.document(id, QStringLiteral("Other"), colors)->toPlainText(), QStringLiteral("Other"));
        QCOMPARE(cache.fullRenderCount(), 2);
    }

    // A reply of one long table, streamed through the cache in slices, copies whole (Select All)
    // to the same text as the reply shown at once, its rows in order.
    void streamedLongTableCopiesAsShownAtOnce()
    {
        QString table = QStringLiteral("| Name | Size | State |\n|---|---:|---|\n");
        for (int i = 0; i < 2000; ++i)
            table += QStringLiteral("| file-%1.txt | %2 KB | %3 |\n").arg(i).arg(i * 7919 % 100000).arg(i % 7 ? "ok" : "**late**");
        const QString markdown = QStringLiteral("Here is the list:\n\n") + table + QStringLiteral("\nThat is all.");
        MarkdownRenderCache cache;
        MarkdownMessageText streamed;
        streamed.resize(560, 400);
        MarkdownMessageText::Content content = streamedInPieces(streamed, cache, markdown, 5000);
        content.isStreaming = false;
        streamed.setContent(content);
        while (cache.isCatchingUp(content.messageID))
            streamed.setContent(content);
        MarkdownMessageText atOnce;
        atOnce.resize(560, 400);
        MarkdownMessageText::Content whole = content;
        whole.cache = nullptr;
        atOnce.setContent(whole);
        const auto copied = [](MarkdownMessageText& view) {
            view.host()->textView()->selectAll();
            view.host()->textView()->copy();
            return QGuiApplication::clipboard()->text();
        };
        const QString text = copied(streamed);
        QCOMPARE(text, copied(atOnce));
        QVERIFY(text.startsWith(QStringLiteral("Here is the list:")));
        QVERIFY(text.endsWith(QStringLiteral("That is all.")));
        QVERIFY(text.indexOf(QStringLiteral("file-1999.txt")) > text.indexOf(QStringLiteral("file-1000.txt")));
        // A look at the start of the table, where its first two row groups meet, as the bubble
        // shows it.
        streamed.host()->textView()->moveCursor(QTextCursor::Start);
        streamed.resize(560, 1600);
        QVERIFY(streamed.host()->document()->rootFrame()->childFrames().size() > 2);
        QVERIFY(streamed.grab(QRect(0, 0, 560, 1600)).save(shotPath(QStringLiteral("markdown-message-table-groups"))));
    }

    // While the reply streams, the long table's finished row groups stay folded; once it has
    // ended, the view puts them back in place over the next turns of the event loop by itself.
    void foldedRowsGoBackInPlaceOnceTheReplyEnds()
    {
        QString markdown = QStringLiteral("| Name | Size |\n|---|---:|\n");
        for (int i = 0; i < 1000; ++i)
            markdown += QStringLiteral("| file-%1.txt | %2 KB |\n").arg(i).arg(i * 7919 % 100000);
        MarkdownRenderCache cache;
        MarkdownMessageText view;
        view.resize(560, 400);
        MarkdownMessageText::Content content = streamedInPieces(view, cache, markdown, 2000);
        QTRY_VERIFY(!cache.isCatchingUp(content.messageID));
        const std::shared_ptr<QTextDocument> document = view.host()->document();
        QVERIFY(FoldedTableRows::holdsAny(*document));
        content.isStreaming = false;
        view.setContent(content);
        QTRY_VERIFY_WITH_TIMEOUT(!FoldedTableRows::holdsAny(*document), 20000);
        QVERIFY(!cache.isCatchingUp(content.messageID));
        QCOMPARE(view.host()->document(), document);
        int rows = 0;
        for (QTextFrame* frame : document->rootFrame()->childFrames())
            rows += qobject_cast<QTextTable*>(frame)->rows();
        QCOMPARE(rows, 1001);
    }

    // A long reply in a window built before it shows (a transcript open at start) is laid out
    // nowhere until the window shows, then rendered on where it is shown: whole, every row of
    // its long table in place, as the reply rendered at once. A window hidden before it shows
    // (the main window behind the boot panel) waits alike: laid out at the width a hidden layout
    // gave it, each folded row group would be laid out again at the shown width, all at once.
    void replyInWindowNotShownWaitsForItsWidth_data()
    {
        QTest::addColumn<bool>("hiddenFirst");
        QTest::newRow("never shown") << false;
        QTest::newRow("hidden before it shows") << true;
    }
    void replyInWindowNotShownWaitsForItsWidth()
    {
        QFETCH(bool, hiddenFirst);
        QString markdown = QStringLiteral("Here is the list:\n\n| Name | Size |\n|---|---:|\n");
        for (int i = 0; i < 4000; ++i)
            markdown += QStringLiteral("| file-%1.txt | %2 KB |\n").arg(i).arg(i * 7919 % 100000);
        markdown += QStringLiteral("\nThat is all.");
        QVERIFY(markdown.size() > MarkdownRenderCache::kProgressiveRenderLength);
        MarkdownRenderCache cache;
        QWidget window;
        if (hiddenFirst)
            window.hide();
        auto* view = new MarkdownMessageText(&window);
        view->host()->setWaitsForShownWindow(true);
        // Where a layout of the hidden window puts it first.
        view->setGeometry(0, 0, 100, 400);
        MarkdownMessageText::Content content;
        content.textColor = kDark;
        content.linkColor = kWarmLink;
        content.cache = &cache;
        content.messageID = QUuid::createUuid();
        content.markdown = markdown;
        view->setContent(content);
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
        const std::shared_ptr<QTextDocument> document = view->host()->document();
        QVERIFY(document->pageSize().isNull());
        QVERIFY(cache.isCatchingUp(content.messageID));

        view->setGeometry(0, 0, 560, 400);
        window.resize(600, 450);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY_WITH_TIMEOUT(!cache.isCatchingUp(content.messageID), 60000);
        QCOMPARE(view->host()->document(), document);
        QCOMPARE(document->textWidth(), 560.0);
        int rows = 0;
        for (QTextFrame* frame : document->rootFrame()->childFrames())
            rows += qobject_cast<QTextTable*>(frame)->rows();
        QCOMPARE(rows, 4001);
        const std::shared_ptr<QTextDocument> atOnce = renderMarkdown(markdown, {kDark, kWarmLink, Qt::gray}).toDocument();
        QCOMPARE(document->toPlainText(), atOnce->toPlainText());
    }

    void viewShowsTheStreamingDocumentInPlace()
    {
        MarkdownRenderCache cache;
        MarkdownMessageText view;
        int edits = 0;
        view.onEditRequested = [&edits] { ++edits; };
        MarkdownMessageText::Content content;
        content.markdown = QStringLiteral("Working on it");
        content.textColor = kDark;
        content.linkColor = kWarmLink;
        content.isStreaming = true;
        content.cache = &cache;
        content.messageID = QUuid::createUuid();
        view.setContent(content);
        const auto shown = view.host()->document();
        content.markdown += QStringLiteral(" and **done**.");
        view.setContent(content);
        QCOMPARE(view.host()->document(), shown);
        QCOMPARE(shown->toPlainText(), QStringLiteral("Working on it and done."));
        QVERIFY(view.host()->textView()->onEditRequested);
    }

    void streamingMessageUpdatesOneDocument()
    {
        MarkdownRenderCache cache;
        const MarkdownColors colors{kDark, kWarmLink, Qt::gray};
        const QUuid id = QUuid::createUuid();
        const auto document = cache.document(id, QStringLiteral("Hello"), colors, {}, true);
        const auto grown = cache.document(id, QStringLiteral("Hello **world**\n\n- item"), colors, {}, true);
        QCOMPARE(grown, document);
        QCOMPARE(cache.fullRenderCount(), 1);
        QCOMPARE(grown->toPlainText(), QStringLiteral("Hello world\n\u2022  item"));
        // Finished: the same document, kept as it is.
        QCOMPARE(cache.document(id, QStringLiteral("Hello **world**\n\n- item"), colors, {}, false), document);
    }
};

KAVO_TEST(TestMarkdownMessageText)
#include "TestMarkdownMessageText.moc"

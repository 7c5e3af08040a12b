#include "QuickTextChunks.h"
#include "quickpanel/CompactQuickView.h"
#include "quickpanel/CompactQuickViewModel.h"
#include "quickpanel/QuickMessageListView.h"
#include "quickpanel/QuickReplyTextView.h"
#include "support/CopyingBubbleView.h"
#include "support/ShownQuickPanel.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "text/BubbleTextView.h"
#include "text/InlineMarkdownDocument.h"
#include "text/MarkdownRenderer.h"
#include "text/SelectableTextHost.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QRandomGenerator>
#include <QStringList>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextLayout>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

const MarkdownColors kQuickInlineColors{Qt::black, Qt::blue, QColor(0, 0, 0, 26)};
const QString kQuickFencedCode = QStringLiteral("def greet(name):\n    return f\"hello {name}\"\n\n# done");
constexpr qreal kQuickInlineWidth = 398;

// The document's characters and formats as runs of equal format (block ends as "\n"), however
// its fragments happen to be split.
QList<std::pair<QString, QTextCharFormat>> quickInlineRuns(const QTextDocument& document)
{
    QList<std::pair<QString, QTextCharFormat>> runs;
    const auto add = [&runs](const QString& text, const QTextCharFormat& format) {
        if (!runs.isEmpty() && runs.last().second == format)
            runs.last().first += text;
        else
            runs.append({text, format});
    };
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it)
            add(it.fragment().text(), it.fragment().charFormat());
        if (block.next().isValid())
            add(QStringLiteral("\n"), block.next().charFormat());
    }
    return runs;
}

// The format of the first character of `needle` in the document.
QTextCharFormat quickInlineFormatAt(const QTextDocument& document, const QString& needle)
{
    const QString plain = document.toPlainText();
    const qsizetype at = plain.indexOf(needle);
    if (at < 0)
        return {};
    const QTextBlock block = document.findBlock(int(at));
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.contains(int(at)))
            return fragment.charFormat();
    }
    return {};
}

// A reply made of the pieces inline parsing and cutting care about.
QString quickInlineRandomReply(quint32 seed, int pieces)
{
    static const QStringList parts{
        QStringLiteral("**"), QStringLiteral("*"), QStringLiteral("_"), QStringLiteral("~~"), QStringLiteral("`"),
        QStringLiteral("``"), QStringLiteral("["), QStringLiteral("]("), QStringLiteral("https://example.com/a"),
        QStringLiteral(")"), QStringLiteral("]"), QStringLiteral(" "), QStringLiteral("  "), QStringLiteral("\n"),
        QStringLiteral("\n\n"), QStringLiteral("word"), QStringLiteral("longer words here"), QStringLiteral("\\"),
        QStringLiteral("- "), QStringLiteral("# "), QStringLiteral("**Label:**"), QStringLiteral("&amp;"),
        QStringLiteral("<https://a.b>"), QStringLiteral("~/notes/file.md"), QStringLiteral("\t"), QString(90, u'x'),
        QStringLiteral("\r"), QStringLiteral("\r\n"), QStringLiteral(":**"),
    };
    QRandomGenerator random(seed);
    QString reply;
    for (int i = 0; i < pieces; ++i)
        reply += parts.at(random.bounded(int(parts.size())));
    return reply;
}

int quickInlineLineCount(QTextDocument& document, qreal width)
{
    document.setTextWidth(width);
    int lines = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        document.documentLayout()->blockBoundingRect(block);
        lines += block.layout()->lineCount();
    }
    return lines;
}

// A quick panel on its own, shown, with the user's question "How do I ship it?" asked.
struct QuickInlinePanel : ShownQuickPanel
{
    QuickInlinePanel() : ShownQuickPanel(QSize(620, 520))
    {
        model.handleQuickStreamEvent(QStringLiteral("{\"type\":\"message_add\",\"is_user\":true,\"text\":\"How do I ship it?\"}"));
    }
    // Streams `reply` in pieces of `pieceSize` characters, showing every `refreshEvery`th piece.
    void stream(const QString& reply, qsizetype pieceSize, qsizetype refreshEvery)
    {
        for (qsizetype at = 0; at < reply.size(); at += pieceSize) {
            const QJsonObject event{{QStringLiteral("type"), QStringLiteral("chunk")}, {QStringLiteral("text"), reply.mid(at, pieceSize)}};
            model.handleQuickStreamEvent(QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact)));
            if ((at / pieceSize) % refreshEvery == 0)
                view.refreshNow();
        }
        view.refreshNow();
    }
};

} // namespace

// The quick panel's reply text: inline Markdown only, white space as written, and a streamed
// reply parsed and laid out only at its end.
class TestQuickReplyInline : public QObject
{
    Q_OBJECT

private slots:
    void showsInlineSyntaxOnly_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("shown");
        QTest::newRow("emphasis, code and a link")
            << QStringLiteral("**bold** and *italic* with `code` and [a link](https://example.com)")
            << QStringLiteral("bold and italic with code and a link");
        QTest::newRow("a list stays lines of text") << QStringLiteral("- first\n- second\n* third\n1. fourth")
                                                    << QStringLiteral("- first\n- second\n* third\n1. fourth");
        QTest::newRow("headings and quotes stay text") << QStringLiteral("# Title\n> quoted\n---")
                                                       << QStringLiteral("# Title\n> quoted\n---");
        QTest::newRow("leading spaces and blank lines")
            << QStringLiteral("  two spaces\n\n\n    four spaces\ttab") << QStringLiteral("  two spaces\n\n\n    four spaces\ttab");
        QTest::newRow("single line breaks") << QStringLiteral("one\ntwo\nthree") << QStringLiteral("one\ntwo\nthree");
        QTest::newRow("glued label") << QStringLiteral("**Summary:**Revenue grew.") << QStringLiteral("Summary:\nRevenue grew.");
        QTest::newRow("crlf") << QStringLiteral("a\r\nb\r\n**c**") << QStringLiteral("a\nb\nc");
        QTest::newRow("emphasis across a line break") << QStringLiteral("*one\ntwo*") << QStringLiteral("one\ntwo");
        QTest::newRow("fence is a code span") << QStringLiteral("```x```") << QStringLiteral("x");
        QTest::newRow("a code span keeps its line breaks") << QStringLiteral("`one\n  two`") << QStringLiteral("one\n  two");
        QTest::newRow("a fenced block keeps its lines, without its fence lines")
            << QStringLiteral("Try this:\n```python\n") + kQuickFencedCode + QStringLiteral("\n```\nThen call it.")
            << QStringLiteral("Try this:\n") + kQuickFencedCode + QStringLiteral("\nThen call it.");
        QTest::newRow("stray markers") << QStringLiteral("5 * 3 and snake_case_name [1") << QStringLiteral("5 * 3 and snake_case_name [1");
        QTest::newRow("empty") << QString() << QString();
    }

    void showsInlineSyntaxOnly()
    {
        QFETCH(QString, reply);
        QFETCH(QString, shown);
        QuickReplyTextView view(kQuickInlineColors, kQuickInlineWidth);
        view.setText(reply, false);
        const QTextDocument& document = *view.host()->document();
        QCOMPARE(document.toPlainText(), shown);
        // Every character is in the bubble's type size (headings are not enlarged), and no block
        // is indented or spaced apart like a list or a paragraph.
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            QCOMPARE(block.blockFormat().indent(), 0);
            QCOMPARE(block.blockFormat().leftMargin(), 0.0);
            QCOMPARE(block.blockFormat().bottomMargin(), 0.0);
            QCOMPARE(block.blockFormat().lineHeight(), QuickReplyTextView::kLineSpacing);
            for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                if (!format.fontFixedPitch())
                    QCOMPARE(MarkdownFonts::points(format.font()), QuickReplyTextView::kFontSize);
            }
        }
    }

    // A fenced block shows its code as lines, in the code font, and copied it is the code.
    void copiedCodeIsTheCode()
    {
        QuickReplyTextView view(kQuickInlineColors, kQuickInlineWidth);
        view.setText(QStringLiteral("Try this:\n```python\n") + kQuickFencedCode + QStringLiteral("\n```\nThen call it."), false);
        QTextDocument& document = *view.host()->document();
        const QString plain = document.toPlainText();
        const qsizetype start = plain.indexOf(kQuickFencedCode);
        QVERIFY(start > 0);
        QCOMPARE(document.findBlock(int(start)).text(), QStringLiteral("def greet(name):"));
        const int end = int(start + kQuickFencedCode.size());
        for (QTextBlock block = document.findBlock(int(start)); block.isValid() && block.position() < end; block = block.next()) {
            for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it)
                QVERIFY2(it.fragment().charFormat().fontFixedPitch(), qPrintable(it.fragment().text()));
        }
        CopyingBubbleView copier;
        copier.setDocument(&document);
        QTextCursor code(&document);
        code.setPosition(int(start));
        code.setPosition(int(start + kQuickFencedCode.size()), QTextCursor::KeepAnchor);
        copier.setTextCursor(code);
        const std::unique_ptr<QMimeData> copied(copier.createMimeDataFromSelection());
        QCOMPARE(copied->text(), kQuickFencedCode);
        copier.setDocument(nullptr);
    }

    void stylesTheInlineSpans()
    {
        QuickReplyTextView view(kQuickInlineColors, kQuickInlineWidth);
        view.setText(QStringLiteral("**bold** *italic* `code` [link](https://example.com) ~~gone~~"), false);
        const QTextDocument& document = *view.host()->document();
        QCOMPARE(quickInlineFormatAt(document, QStringLiteral("bold")).fontWeight(), int(QFont::Bold));
        QVERIFY(quickInlineFormatAt(document, QStringLiteral("italic")).fontItalic());
        QVERIFY(quickInlineFormatAt(document, QStringLiteral("code")).fontFixedPitch());
        QCOMPARE(quickInlineFormatAt(document, QStringLiteral("link")).anchorHref(), QStringLiteral("https://example.com"));
        QVERIFY(quickInlineFormatAt(document, QStringLiteral("gone")).fontStrikeOut());
        QVERIFY(!quickInlineFormatAt(document, QStringLiteral(" ")).fontItalic());
    }

    // Streamed in pieces, the document is exactly the one the whole text gives, and each update
    // parses only the end of the text.
    void streamingMatchesTheWholeText_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("longestPiece");
        QTest::newRow("closed spans") << QStringLiteral("**a** b *c* `d` [e](f) g\nh **i\nj** k ").repeated(40) << 5;
        QTest::newRow("a span left open") << QStringLiteral("start **never closed ") + QStringLiteral("word ").repeated(900) << 7;
        QTest::newRow("one long line") << QStringLiteral("w17 ").repeated(4000) << 9;
        for (quint32 seed = 1; seed <= 16; ++seed)
            QTest::addRow("random %u", seed) << quickInlineRandomReply(seed, 400) << int(1 + seed % 11);
    }

    void streamingMatchesTheWholeText()
    {
        QFETCH(QString, reply);
        QFETCH(int, longestPiece);
        QuickReplyTextView streamed(kQuickInlineColors, kQuickInlineWidth);
        QString sofar;
        qsizetype longestParse = 0;
        for (const QString& piece : quickTextChunks(reply, longestPiece, quint32(reply.size()))) {
            sofar += piece;
            streamed.setText(sofar, true);
            longestParse = std::max(longestParse, streamed.lastParsedLength());
        }
        streamed.setText(sofar, false);
        QCOMPARE(streamed.fullRenderCount(), 1);
        QuickReplyTextView whole(kQuickInlineColors, kQuickInlineWidth);
        whole.setText(reply, false);
        QCOMPARE(quickInlineRuns(*streamed.host()->document()), quickInlineRuns(*whole.host()->document()));
        // Nothing is parsed twice except what waits for a closing delimiter (at most the limit)
        // and a label the cleaner has not settled.
        QVERIFY2(longestParse <= InlineMarkdownDocument::kPendingLimit + 200, qPrintable(QString::number(longestParse)));
    }

    // A long line is cut into blocks where it wraps anyway: at the wrap width it has the lines
    // the uncut text has, and the last block stays short.
    void longLineIsCutWhereItWraps()
    {
        QString line;
        for (int i = 0; line.size() < 30000; ++i)
            line += i % 7 == 0 ? QStringLiteral("**strong %1** ").arg(i) : QStringLiteral("word%1 ").arg(i % 300);
        const InlineMarkdownDocumentStyle style = QuickReplyTextView::textStyle(kQuickInlineColors);
        InlineMarkdownDocument streamed(style, kQuickInlineWidth);
        QString sofar;
        qsizetype longestParse = 0;
        for (const QString& piece : quickTextChunks(line, 12, 4)) {
            sofar += piece;
            streamed.update(sofar, sofar.size());
            longestParse = std::max(longestParse, streamed.lastParsedLength());
        }
        QVERIFY2(longestParse < 200, qPrintable(QString::number(longestParse)));
        QTextDocument& document = *streamed.document();
        QVERIFY(document.blockCount() > 30);
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            QVERIFY2(block.length() < InlineMarkdownDocument::kBlockCutLength + 200, qPrintable(QString::number(block.length())));
        InlineMarkdownDocument uncut(style, 0);
        uncut.update(line);
        QCOMPARE(uncut.document()->blockCount(), 1);
        QCOMPARE(quickInlineLineCount(document, kQuickInlineWidth), quickInlineLineCount(*uncut.document(), kQuickInlineWidth));
        QCOMPARE(document.toPlainText().remove(u'\n'), uncut.document()->toPlainText());

        // Copying across the cuts gives the line as written, without a break at each cut.
        SelectableTextHost host;
        host.setDocument(streamed.document());
        host.textView()->selectAll();
        host.textView()->copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), uncut.document()->toPlainText());
        QVERIFY(!QGuiApplication::clipboard()->mimeData()->hasHtml());
        QTextCursor part(streamed.document().get());
        part.setPosition(100);
        part.setPosition(document.lastBlock().position() - 5, QTextCursor::KeepAnchor);
        host.textView()->setTextCursor(part);
        host.textView()->copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), uncut.document()->toPlainText().mid(100, part.selectionEnd() - 100 - (document.blockCount() - 2)));
    }

    // A bubble narrower than its widest (the panel on a small screen) and then wider again: the
    // long line wraps as the uncut line does at the width it is shown at, with no early ends.
    void longLineWrapsAtTheWidthShown_data()
    {
        QTest::addColumn<int>("shownWidth");
        QTest::newRow("narrower") << 356;
        QTest::newRow("as wide as it gets") << int(kQuickInlineWidth);
    }

    void longLineWrapsAtTheWidthShown()
    {
        QFETCH(int, shownWidth);
        const QString line = QStringLiteral("The keeper climbs the spiral stair and trims the wick once more. ").repeated(60);
        QuickReplyTextView view(kQuickInlineColors, kQuickInlineWidth);
        view.resize(int(kQuickInlineWidth), 400);
        view.show();
        QString sofar;
        for (const QString& piece : quickTextChunks(line, 12, 7)) {
            sofar += piece;
            view.setText(sofar, true);
            if (sofar.size() > line.size() / 3)
                view.resize(shownWidth, 400);
        }
        view.setText(sofar, false);
        QTextDocument& shown = *view.host()->document();
        QVERIFY(shown.blockCount() > 3);
        InlineMarkdownDocument uncut(QuickReplyTextView::textStyle(kQuickInlineColors), 0);
        uncut.update(line);
        QCOMPARE(quickInlineLineCount(shown, shownWidth), quickInlineLineCount(*uncut.document(), shownWidth));
        QCOMPARE(shown.toPlainText().remove(u'\n'), uncut.document()->toPlainText());
    }

    // Looked at: a streamed reply with inline styling, line breaks, leading spaces and a
    // list-like text, which shows as lines of text.
    // Each text bubble is one element for a screen reader, as the chat's bubbles are: named by
    // who spoke and the opening of what it shows, its text read without the Markdown's marks.
    void aBubbleIsHeardByItsShownText_data()
    {
        QTest::addColumn<bool>("user");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        QTest::addColumn<int>("pieceSize");
        QTest::newRow("the user's message") << true << QStringLiteral("You: How do I ship it?") << QStringLiteral("Your message") << 7;
        QTest::newRow("the streamed reply") << false << QStringLiteral("Kavo: Plan: ship it in three steps.")
                                            << QStringLiteral("Assistant message") << 7;
        QTest::newRow("the reply in one piece") << false << QStringLiteral("Kavo: Plan: ship it in three steps.")
                                                << QStringLiteral("Assistant message") << 1000;
    }
    void aBubbleIsHeardByItsShownText()
    {
        QFETCH(bool, user);
        QFETCH(QString, name);
        QFETCH(QString, description);
        QFETCH(int, pieceSize);
        QuickInlinePanel panel;
        panel.stream(QStringLiteral("**Plan:** ship it in *three* steps. Then `make build` and\n- tag it"), pieceSize, 1);
        QUuid id;
        for (const QuickPanelMessage& message : panel.model.messages())
            if (message.isUser == user && !message.isToolRow())
                id = message.id;
        QWidget* row = panel.view.transcript()->rowFor(id);
        QVERIFY(row);
        QWidget* bubble = row->findChild<QWidget*>(QStringLiteral("QuickBubble"));
        QVERIFY(bubble);
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(bubble);
        QVERIFY(element);
        QTRY_COMPARE(element->text(QAccessible::Name), name);
        QCOMPARE(element->text(QAccessible::Description), description);
        QCOMPARE(element->childCount(), 0); // its parts (the raw text's host) are not walked
        QAccessibleTextInterface* text = element->textInterface();
        QVERIFY(text);
        const QString heard = text->text(0, text->characterCount());
        QVERIFY2(!heard.contains(QLatin1Char('*')) && !heard.contains(QLatin1Char('`')), qPrintable(heard));
        QVERIFY2(heard.contains(user ? QStringLiteral("How do I ship it?") : QStringLiteral("make build")), qPrintable(heard));
        // The list the bubbles are in is named as the chat's is.
        QCOMPARE(QAccessible::queryAccessibleInterface(panel.view.transcript())->text(QAccessible::Name), QStringLiteral("Messages"));
    }

    void rendersAStreamedReply_data() { addAppearanceRows(); }

    void rendersAStreamedReply()
    {
        const RowAppearance appearance;
        QuickInlinePanel panel;
        CompactQuickViewModel& model = panel.model;
        CompactQuickView& view = panel.view;
        model.handleQuickStreamEvent(QStringLiteral("{\"type\":\"thinking_show\"}"));
        const QString reply = QStringLiteral(
            "**Plan:**Ship it in *three* steps with `make build`:\n"
            "- run the tests\n"
            "- tag the release\n"
            "1. then announce it\n"
            "\n"
            "    indented by four spaces\n"
            "# not a heading\n"
            "See [the guide](https://example.com/guide) and ~~the old notes~~ in ~/notes/ship.md.");
        panel.stream(reply, 5, 10);
        QTest::qWait(100);
        auto* text = view.transcript()->rowFor(model.messages().last().id)->findChild<QuickReplyTextView*>();
        QVERIFY(text);
        QCOMPARE(text->fullRenderCount(), 1);
        const QString plain = text->host()->document()->toPlainText();
        QVERIFY(plain.contains(QStringLiteral("- run the tests\n- tag the release\n1. then announce it")));
        QVERIFY(plain.contains(QStringLiteral("\n    indented by four spaces\n# not a heading")));
        QVERIFY(plain.startsWith(QStringLiteral("Plan:\nShip it in three steps with make build:")));
        QVERIFY(view.grab().save(shotPath(QStringLiteral("quickpanel-inline-reply-") + appearance.suffix())));
    }
};

KAVO_TEST(TestQuickReplyInline)
#include "TestQuickReplyInline.moc"

#include "vault/MarkdownRichEditor.h"
#include "vault/MarkdownRestyler.h"
#include "vault/VaultEditorFindModel.h"
#include "design/KavoTheme.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QTextLayout>

namespace {

// Counts the blocks Qt asks it to style.
class CountingMarkdownRestyler : public MarkdownRestyler
{
public:
    using MarkdownRestyler::MarkdownRestyler;
    int styledBlocks = 0;

protected:
    void highlightBlock(const QString& text) override
    {
        ++styledBlocks;
        MarkdownRestyler::highlightBlock(text);
    }
};

MarkdownRestyler::Configuration editorTestConfiguration(KavoAppearance look = KavoAppearance::Light)
{
    MarkdownRestyler::Configuration c;
    c.baseDynamicSize = 14;
    c.textColor = KavoSystemColors::primaryLabel(look);
    c.secondaryColor = KavoSystemColors::secondaryLabel(look);
    c.linkColor = KavoSystemColors::blue(look);
    c.codeBackground = look == KavoAppearance::Dark ? QColor(255, 255, 255, 25) : QColor(0, 0, 0, 18);
    c.wikilinkURL = [](const QString& target) {
        QUrl url(QStringLiteral("kavo-wikilink://open"));
        url.setQuery(QStringLiteral("title=") + QString::fromUtf8(QUrl::toPercentEncoding(target)));
        return url;
    };
    return c;
}

// The restyler's format at a position of a block.
QTextCharFormat styledFormatAt(const QTextBlock& block, int position)
{
    for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
        if (position >= range.start && position < range.start + range.length)
            return range.format;
    }
    return {};
}

} // namespace

class TestMarkdownRichEditor : public QObject
{
    Q_OBJECT
private slots:
    void stylesAndKeepsEverySyntaxCharacter()
    {
        MarkdownRichEditor editor;
        editor.setConfiguration(editorTestConfiguration());
        const QString text = QStringLiteral("## Title\nSome **bold** and `code`\n- [x] done");
        editor.setMarkdown(text);
        QCOMPARE(editor.markdown(), text);
        const QTextBlock heading = editor.document()->firstBlock();
        QCOMPARE(styledFormatAt(heading, 0).foreground().color(), editorTestConfiguration().secondaryColor);
        QVERIFY(styledFormatAt(heading, 4).fontWeight() >= QFont::Bold);
        QVERIFY(styledFormatAt(heading, 4).fontPointSize() > 14);
        const QTextBlock body = heading.next();
        QCOMPARE(styledFormatAt(body, 5).foreground().color(), editorTestConfiguration().secondaryColor);
        QVERIFY(styledFormatAt(body, 7).fontWeight() >= QFont::Bold);
        QVERIFY(styledFormatAt(body, 20).background().color().alpha() > 0);
        QVERIFY(styledFormatAt(body.next(), 8).fontStrikeOut());

        // Restyling is no edit; each keystroke is one.
        QSignalSpy edited(&editor, &MarkdownRichEditor::markdownEdited);
        MarkdownRestyler::Configuration source = editorTestConfiguration();
        source.isSourceMode = true;
        editor.setConfiguration(source);
        QCOMPARE(edited.count(), 0);
        QCOMPARE(editor.markdown(), text);
        QVERIFY(heading.layout()->formats().isEmpty());
        QVERIFY(body.layout()->formats().isEmpty());
        editor.moveCursor(QTextCursor::End);
        QTest::keyClicks(&editor, QStringLiteral("ab"));
        QCOMPARE(edited.count(), 2);
        QCOMPARE(edited.last().first().toString(), text + QStringLiteral("ab"));
    }

    // The text told at each edit is the editor's whole text, however it was edited: typed,
    // deleted, pasted with other line ends, undone, in a short note and in one filled in the
    // background (whose text is kept edit by edit rather than read whole at every key).
    void everyEditTellsTheWholeText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("short") << QStringLiteral("# Title\nSome **bold** text\n\n- a\n- b");
        QTest::newRow("filled in the background")
            << QStringLiteral("A line of the note with *some* words\n").repeated(int(MarkdownRichEditor::kBackgroundFillCharacters / 30));
    }
    void everyEditTellsTheWholeText()
    {
        QFETCH(QString, text);
        MarkdownRichEditor editor;
        editor.setConfiguration(editorTestConfiguration());
        editor.resize(600, 400);
        editor.show();
        editor.setMarkdown(text);
        editor.finishPresentation();
        QSignalSpy edited(&editor, &MarkdownRichEditor::markdownEdited);
        const auto toldWhole = [&] { return !edited.isEmpty() && edited.last().first().toString() == editor.toPlainText(); };
        QTextCursor cursor(editor.document()->findBlockByNumber(1));
        editor.setTextCursor(cursor);
        QTest::keyClicks(&editor, QStringLiteral("xy"));
        QVERIFY(toldWhole());
        QTest::keyClick(&editor, Qt::Key_Backspace);
        QVERIFY(toldWhole());
        QTest::keyClick(&editor, Qt::Key_Return);
        QVERIFY(toldWhole());
        editor.textCursor().insertText(QStringLiteral("pasted\r\nlines\u2028and\u00a0more"));
        QVERIFY(toldWhole());
        cursor = editor.textCursor();
        cursor.movePosition(QTextCursor::Start);
        cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, 2);
        cursor.removeSelectedText();
        QVERIFY(toldWhole());
        editor.undo();
        QVERIFY(toldWhole());
        QCOMPARE(editor.markdown(), editor.toPlainText());
    }

    void restylesOnlyChangedBlocksAndFenceFollowers()
    {
        QTextDocument document;
        // Laid out as in an editor, so every block has its layout.
        document.documentLayout();
        CountingMarkdownRestyler restyler(&document);
        restyler.setConfiguration(editorTestConfiguration());
        document.setPlainText(QStringLiteral("one\ntwo\nthree\nfour\nfive"));
        QVERIFY(restyler.styledBlocks >= 5);

        restyler.styledBlocks = 0;
        QTextCursor cursor(document.findBlockByNumber(1));
        cursor.insertText(QStringLiteral("**x**"));
        QCOMPARE(restyler.styledBlocks, 1);
        QVERIFY(styledFormatAt(document.findBlockByNumber(1), 2).fontWeight() >= QFont::Bold);

        // Opening a fence changes the state of every block after it; closing it again stops
        // at the closing line.
        restyler.styledBlocks = 0;
        cursor.setPosition(document.findBlockByNumber(1).position());
        cursor.insertText(QStringLiteral("```\n"));
        QCOMPARE(restyler.styledBlocks, 5);
        QCOMPARE(document.findBlockByNumber(5).userState(), MarkdownRestyler::kInsideFence);
        QVERIFY(styledFormatAt(document.findBlockByNumber(3), 0).fontFixedPitch());
        QVERIFY(!(styledFormatAt(document.findBlockByNumber(2), 2).fontWeight() >= QFont::Bold));

        restyler.styledBlocks = 0;
        cursor.setPosition(document.findBlockByNumber(3).position());
        cursor.insertText(QStringLiteral("```\n"));
        QCOMPARE(document.findBlockByNumber(6).userState(), 0);
        QVERIFY(!styledFormatAt(document.findBlockByNumber(4), 0).fontFixedPitch());
        QVERIFY(restyler.styledBlocks <= 4);
    }

    void wikilinksGoToTheirHandlerOnly()
    {
        MarkdownRichEditor editor;
        editor.setConfiguration(editorTestConfiguration());
        editor.setMarkdown(QStringLiteral("See [[Other note]] and [site](https://example.com/a)"));
        editor.resize(600, 200);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QList<QUrl> wikilinks;
        editor.setWikilinkHandler([&wikilinks](const QUrl& url) {
            wikilinks << url;
            return false;
        });
        QSignalSpy links(&editor, &MarkdownRichEditor::linkActivated);
        auto pointOf = [&editor](int position) {
            QTextCursor cursor(editor.document());
            cursor.setPosition(position);
            return editor.cursorRect(cursor).center() + QPoint(3, 0);
        };
        QTest::mouseClick(editor.viewport(), Qt::LeftButton, {}, pointOf(8));
        QCOMPARE(wikilinks.size(), 1);
        QCOMPARE(wikilinks.first().scheme(), QStringLiteral("kavo-wikilink"));
        QCOMPARE(links.count(), 0);
        QTest::mouseClick(editor.viewport(), Qt::LeftButton, {}, pointOf(25));
        QCOMPARE(links.count(), 1);
        QCOMPARE(links.first().first().toUrl(), QUrl(QStringLiteral("https://example.com/a")));
        QTest::mouseClick(editor.viewport(), Qt::LeftButton, {}, pointOf(1));
        QCOMPARE(links.count(), 1);
    }

    void findRangesArePaintedAndScrolledOncePerToken()
    {
        MarkdownRichEditor editor;
        MarkdownRestyler::Configuration c = editorTestConfiguration();
        c.findHighlightRanges = {{0, 3}, {8, 3}};
        c.activeFindRange = MarkdownTextRange{8, 3};
        editor.setConfiguration(c);
        editor.setMarkdown(QStringLiteral("abc xyz abc"));
        QCOMPARE(editor.extraSelections().size(), 2);
        QCOMPARE(editor.paintedActiveFindRange(), c.activeFindRange);

        const QUuid token = QUuid::createUuid();
        editor.scrollToFindRange(token, MarkdownTextRange{4, 99});
        QCOMPARE(editor.textCursor().selectedText(), QStringLiteral("xyz abc"));
        editor.scrollToFindRange(token, MarkdownTextRange{0, 3});
        QCOMPARE(editor.textCursor().selectedText(), QStringLiteral("xyz abc"));
        editor.scrollToFindRange(QUuid::createUuid(), MarkdownTextRange{-1, 3});
        QCOMPARE(editor.textCursor().selectedText(), QStringLiteral("xyz abc"));
        editor.scrollToFindRange(QUuid::createUuid(), MarkdownTextRange{0, 3});
        QCOMPARE(editor.textCursor().selectedText(), QStringLiteral("abc"));
    }

    void longNotesPaintTheMatchesInView()
    {
        MarkdownRichEditor editor;
        editor.setConfiguration(editorTestConfiguration());
        editor.setMarkdown(QStringLiteral("line abc\n").repeated(3000));
        const QList<VaultEditorFindMatch> found = VaultEditorFindModel::findMatches(editor.markdown(), QStringLiteral("abc"));
        QCOMPARE(found.size(), 3000);
        QList<MarkdownTextRange> ranges;
        for (const VaultEditorFindMatch& match : found)
            ranges << match.range;
        editor.setFindStorageSync([ranges](const QString&) {
            return std::optional<MarkdownRichEditor::FindHighlights>({ranges, ranges.last()});
        });
        editor.resize(400, 300);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QCOMPARE(editor.paintedFindRanges().size(), 3000);
        QVERIFY(editor.extraSelections().size() < 2000);
        QCOMPARE(editor.extraSelections().first().cursor.selectionStart(), 5);
        editor.verticalScrollBar()->setValue(editor.verticalScrollBar()->maximum());
        bool lastPainted = false;
        for (const QTextEdit::ExtraSelection& selection : editor.extraSelections())
            lastPainted |= selection.cursor.selectionStart() == int(ranges.at(2998).location);
        QVERIFY(lastPainted);
    }

    void longNotesShowAtOnceWithTheirFirstScreensStyled()
    {
        const QString section = QStringLiteral("## Heading\nSome **bold** words and `code`.\n```\nfenced\n```\n\n");
        QString text;
        while (text.size() < 1024 * 1024 / 2)
            text += section;
        MarkdownRichEditor editor;
        editor.setConfiguration(editorTestConfiguration());
        editor.resize(700, 500);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));

        // The time to present it is measured by bench/kavo_bench_markdown_editor.
        editor.setMarkdown(text);
        editor.viewport()->repaint();
        // The whole text arrives from its worker on its own.
        QCOMPARE(editor.markdown(), text);
        QTRY_VERIFY(!editor.isPresentationPending());

        QTextDocument* document = editor.document();
        QVERIFY(styledFormatAt(document->firstBlock(), 4).fontWeight() >= QFont::Bold);
        QVERIFY(styledFormatAt(document->findBlockByNumber(MarkdownRichEditor::kEagerStyledBlocks - 8), 0).fontFixedPitch());
        const QTextBlock lastHeading = document->findBlockByNumber(document->blockCount() - 7);
        QVERIFY(lastHeading.text().startsWith(QLatin1String("## ")));
        QVERIFY(lastHeading.layout()->formats().isEmpty());
        // Fence states are known everywhere, so an edit far down styles as usual.
        QCOMPARE(document->lastBlock().previous().previous().previous().userState(), MarkdownRestyler::kInsideFence);

        QSignalSpy edited(&editor, &MarkdownRichEditor::markdownEdited);
        const int sections = (document->blockCount() - 1) / 6;
        const QTextBlock middle = document->findBlockByNumber(6 * (sections / 2) + 1);
        QVERIFY(middle.text().startsWith(QLatin1String("Some")));
        QTextCursor cursor(middle);
        cursor.movePosition(QTextCursor::EndOfBlock);
        cursor.insertText(QStringLiteral(" **more**"));
        QCOMPARE(edited.count(), 1);
        QVERIFY(styledFormatAt(middle, int(middle.text().size()) - 4).fontWeight() >= QFont::Bold);
        QCOMPARE(editor.markdown().size(), text.size() + 9);

        // A new styling presents the note afresh where the user was, without an edit.
        editor.setTextCursor(cursor);
        const int where = cursor.position();
        MarkdownRestyler::Configuration dark = editorTestConfiguration(KavoAppearance::Dark);
        editor.setConfiguration(dark);
        QCOMPARE(edited.count(), 1);
        QCOMPARE(editor.markdown().size(), text.size() + 9);
        QCOMPARE(editor.textCursor().position(), where);
        QCOMPARE(styledFormatAt(editor.document()->firstBlock(), 0).foreground().color(), dark.secondaryColor);
    }

    // While the whole of a long text is still filled on a worker, the first screens show, the
    // text reads whole, and the first key typed lands in the whole text with a clean undo history.
    void aKeyTypedWhileALongTextFillsGoesIntoTheWholeText()
    {
        QString text;
        for (int i = 0; text.size() < MarkdownRichEditor::kBackgroundFillCharacters * 2; ++i)
            text += QStringLiteral("Line %1 with a **note** in it.\n").arg(i);
        MarkdownRichEditor editor;
        editor.setConfiguration(editorTestConfiguration());
        editor.resize(700, 500);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QSignalSpy edited(&editor, &MarkdownRichEditor::markdownEdited);

        editor.setMarkdown(text);
        QVERIFY(editor.isPresentationPending());
        QCOMPARE(editor.markdown(), text);
        QVERIFY(editor.document()->firstBlock().text().startsWith(QLatin1String("Line 0 ")));
        QTextCursor second(editor.document()->findBlockByNumber(1));
        editor.setTextCursor(second);
        QTest::keyClick(&editor, Qt::Key_Z);
        QVERIFY(!editor.isPresentationPending());
        QCOMPARE(edited.count(), 1);
        QString typed = text;
        typed.insert(second.position(), QLatin1Char('z'));
        QCOMPARE(edited.last().first().toString(), typed);
        QCOMPARE(editor.markdown(), typed);
        QCOMPARE(editor.textCursor().position(), second.position() + 1);
        // One undo step takes back the key and nothing of the presented text.
        editor.undo();
        QCOMPARE(editor.markdown(), text);
        QVERIFY(!editor.document()->isUndoAvailable());
    }

    // A text presented afresh while the last one still fills wins; the old one never shows.
    void aNewTextOutrunsALongTextStillFilling()
    {
        MarkdownRichEditor editor;
        editor.setConfiguration(editorTestConfiguration());
        editor.resize(700, 500);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        editor.setMarkdown(QStringLiteral("long line\n").repeated(int(MarkdownRichEditor::kBackgroundFillCharacters / 5)));
        QVERIFY(editor.isPresentationPending());
        editor.setMarkdown(QStringLiteral("short"));
        QVERIFY(!editor.isPresentationPending());
        QTest::qWait(50);
        QCoreApplication::processEvents();
        QCOMPARE(editor.markdown(), QStringLiteral("short"));
        QCOMPARE(editor.toPlainText(), QStringLiteral("short"));
    }

    void renders_data() { addAppearanceRows(); }
    void renders()
    {
        const RowAppearance appearance;
        for (const bool source : {false, true}) {
            MarkdownRichEditor editor;
            const QString text = QStringLiteral(
                "# Trip notes\nPlans for the **long** weekend and _some_ note ideas.\n\n"
                "## Packing\n- [ ] tent\n- [x] stove\n1. maps\n> Pack light, see [[Gear list]] and "
                "[the guide](https://example.com).\n\n```\nlet note = \"inside a fence\";\n```\n"
                "Use `code`, ~~old~~ and <u>underlined</u> text.\n---\nLast NOTE.");
            const QList<VaultEditorFindMatch> found = VaultEditorFindModel::findMatches(text, QStringLiteral("note"));
            QCOMPARE(found.size(), 4);
            MarkdownRestyler::Configuration c = editorTestConfiguration(appearance.look());
            c.isSourceMode = source;
            for (const VaultEditorFindMatch& match : found)
                c.findHighlightRanges.append(match.range);
            c.activeFindRange = found.at(1).range;
            editor.setConfiguration(c);
            editor.setTransparentBackground(false);
            QPalette p = editor.palette();
            p.setColor(QPalette::Base, KavoSystemColors::windowBackground(appearance.look()));
            editor.setPalette(p);
            editor.setMarkdown(text);
            editor.resize(560, 640);
            editor.show();
            QVERIFY(QTest::qWaitForWindowExposed(&editor));
            QCOMPARE(editor.extraSelections().size(), 4);
            editor.grab().save(shotPath(QStringLiteral("markdown-editor-%1-%2")
                                            .arg(source ? QStringLiteral("source") : QStringLiteral("styled"),
                                                 appearance.suffix())));
        }
    }
};

KAVO_TEST(TestMarkdownRichEditor)
#include "TestMarkdownRichEditor.moc"

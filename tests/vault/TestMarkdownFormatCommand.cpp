#include "vault/MarkdownFormatCommand.h"
#include "vault/MarkdownRichEditor.h"
#include "support/TestRegistry.h"

#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

Q_DECLARE_METATYPE(MarkdownFormatAction)

namespace {

using FormatKind = MarkdownFormatAction::Kind;

MarkdownFormatAction formatOf(FormatKind kind)
{
    return MarkdownFormatAction::of(kind);
}

} // namespace

class TestMarkdownFormatCommand : public QObject
{
    Q_OBJECT
private slots:
    // Text, selection and action; the text afterwards and the selected part of it.
    void edits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<MarkdownFormatAction>("action");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("selected");
        QTest::newRow("bold") << "say hello now" << 4 << 9 << formatOf(FormatKind::bold) << "say **hello** now"
                              << "**hello**";
        QTest::newRow("bold, caret between marks") << "ab" << 1 << 1 << formatOf(FormatKind::bold) << "a****b" << "";
        QTest::newRow("italic") << "x" << 0 << 1 << formatOf(FormatKind::italic) << "_x_" << "_x_";
        QTest::newRow("underline") << "x" << 0 << 1 << formatOf(FormatKind::underline) << "<u>x</u>" << "<u>x</u>";
        QTest::newRow("strikethrough") << "x" << 0 << 1 << formatOf(FormatKind::strikethrough) << "~~x~~" << "~~x~~";
        QTest::newRow("reversed selection") << "abc" << 3 << 1 << formatOf(FormatKind::bold) << "a**bc**" << "**bc**";
        QTest::newRow("bullet, caret mid-line") << "one\ntwo" << 5 << 5 << formatOf(FormatKind::bulletList)
                                                << "one\n- two" << "- two";
        QTest::newRow("bullet, blank lines kept") << "a\n\nb" << 0 << 4 << formatOf(FormatKind::bulletList)
                                                  << "- a\n\n- b" << "- a\n\n- b";
        QTest::newRow("numbered") << "a\nb\nc" << 0 << 5 << formatOf(FormatKind::orderedList) << "1. a\n2. b\n3. c"
                                  << "1. a\n2. b\n3. c";
        QTest::newRow("selection ending at line start leaves that line")
            << "a\nb\nc" << 0 << 4 << formatOf(FormatKind::taskList) << "- [ ] a\n- [ ] b\nc" << "- [ ] a\n- [ ] b";
        QTest::newRow("task on empty text") << "" << 0 << 0 << formatOf(FormatKind::taskList) << "- [ ] " << "";
        QTest::newRow("heading on a blank line") << "a\n\nb" << 2 << 2 << MarkdownFormatAction::heading(1)
                                                 << "a\n# \nb" << "";
        QTest::newRow("toggle both ways, others kept")
            << "- [ ] a\n  - [x] b\nplain" << 0 << 20 << formatOf(FormatKind::taskToggleChecked)
            << "- [x] a\n  - [ ] b\nplain" << "- [x] a\n  - [ ] b\nplain";
        QTest::newRow("heading 2") << "Title" << 2 << 2 << MarkdownFormatAction::heading(2) << "## Title" << "## Title";
        QTest::newRow("heading replaces heading") << "# Title" << 0 << 0 << MarkdownFormatAction::heading(3)
                                                  << "### Title" << "### Title";
        QTest::newRow("emoji before selection") << "\U0001F600 hi" << 3 << 5 << formatOf(FormatKind::italic)
                                                << "\U0001F600 _hi_" << "_hi_";
    }
    void edits()
    {
        QFETCH(QString, text);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(MarkdownFormatAction, action);
        QFETCH(QString, expected);
        QFETCH(QString, selected);
        const MarkdownFormatEdit edit = markdownFormatEdit(text, start, end, action);
        const QString result = applyMarkdownFormatEdit(text, edit);
        QCOMPARE(result, expected);
        QCOMPARE(result.mid(edit.selectionStart, edit.selectionEnd - edit.selectionStart), selected);

        // The editor makes the same change as one undo step and selects the same part.
        MarkdownRichEditor editor;
        editor.setMarkdown(text);
        QTextCursor cursor(editor.document());
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        editor.setTextCursor(cursor);
        QSignalSpy edited(&editor, &MarkdownRichEditor::markdownEdited);
        editor.applyFormatCommand(MarkdownFormatCommand::make(action));
        QCOMPARE(editor.markdown(), expected);
        QCOMPARE(editor.textCursor().selectedText().replace(QChar::ParagraphSeparator, u'\n'), selected);
        QCOMPARE(editor.textCursor().position(), int(edit.selectionEnd));
        QVERIFY(!edited.isEmpty());
        QCOMPARE(edited.last().first().toString(), expected);
        QVERIFY(editor.document()->isUndoAvailable());
        editor.undo();
        QCOMPARE(editor.markdown(), text);
        QVERIFY(!editor.document()->isUndoAvailable());
    }

    void eachIdIsAppliedOnce()
    {
        MarkdownRichEditor editor;
        editor.setMarkdown(QStringLiteral("x"));
        editor.selectAll();
        const MarkdownFormatCommand bold = MarkdownFormatCommand::make(formatOf(FormatKind::bold));
        editor.applyFormatCommand(bold);
        editor.applyFormatCommand(bold);
        QCOMPARE(editor.markdown(), QStringLiteral("**x**"));
        // The same action under a new id is a new command.
        editor.applyFormatCommand(MarkdownFormatCommand::make(formatOf(FormatKind::bold)));
        QCOMPARE(editor.markdown(), QStringLiteral("****x****"));
        editor.applyFormatCommand(std::nullopt);
        QCOMPARE(editor.markdown(), QStringLiteral("****x****"));
        editor.undo();
        QCOMPARE(editor.markdown(), QStringLiteral("**x**"));
    }

    void readOnlyEditorIgnoresCommands()
    {
        MarkdownRichEditor editor;
        editor.setMarkdown(QStringLiteral("x"));
        editor.setEditable(false);
        editor.selectAll();
        editor.applyFormatCommand(MarkdownFormatCommand::make(formatOf(FormatKind::bold)));
        QCOMPARE(editor.markdown(), QStringLiteral("x"));
    }
};

KAVO_TEST(TestMarkdownFormatCommand)
#include "TestMarkdownFormatCommand.moc"

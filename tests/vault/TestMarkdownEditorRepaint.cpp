#include "vault/VaultRichNoteTextView.h"

#include "support/TestRegistry.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QRegion>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// What the viewport was asked to paint since the last reset.
class RepaintedRegion : public QObject
{
public:
    QRegion region;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            region += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

} // namespace

class TestMarkdownEditorRepaint : public QObject
{
    Q_OBJECT

private slots:
    void aKeyRepaintsWhatItMoved_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("movesTheRest");
        QTest::newRow("a word in a paragraph") << QStringLiteral("Some **bold** words and `code`") << QStringLiteral("s")
                                               << false;
        QTest::newRow("a line that wraps") << QString(40, u'w') + u' ' << QString(70, u'v') << true;
        QTest::newRow("a line that becomes a heading") << QStringLiteral(" Heading") << QStringLiteral("#") << true;
        QTest::newRow("a line that gains an attachment")
            << QStringLiteral("![Vault file: plan.pdf](kavo-vault://0b8c7f6e-2f7a-4c55-9b39-1d2e3f4a5b6c")
            << QStringLiteral(")") << true;
    }

    // Typing repaints the line it changed, and what lies below only when that line's height
    // changed and the lines below moved.
    void aKeyRepaintsWhatItMoved()
    {
        QFETCH(QString, line);
        QFETCH(QString, typed);
        QFETCH(bool, movesTheRest);
        VaultRichNoteTextView editor;
        QStringList lines;
        for (int i = 0; i < 40; ++i)
            lines << QStringLiteral("A line of the note, number %1.").arg(i);
        lines[3] = line;
        editor.setMarkdown(lines.join(u'\n'));
        editor.resize(480, 600);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QTextCursor cursor(editor.document()->findBlockByNumber(3));
        // A heading mark goes at the start of its line, anything else at the end.
        if (typed != QLatin1String("#"))
            cursor.movePosition(QTextCursor::EndOfBlock);
        editor.setTextCursor(cursor);
        editor.setFocus();
        QCoreApplication::processEvents();
        const int lineBottom = int(editor.blockRectInViewport(editor.document()->findBlockByNumber(3)).bottom());

        RepaintedRegion repainted;
        editor.viewport()->installEventFilter(&repainted);
        for (const QChar c : typed) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(&editor, &press);
        }
        QTRY_VERIFY(!repainted.region.isEmpty());
        QCoreApplication::processEvents();
        QCOMPARE(editor.document()->findBlockByNumber(3).text().size(), line.size() + typed.size());
        const int bottom = editor.viewport()->height() - 1;
        const int below = std::min(bottom, lineBottom + 80);
        QCOMPARE(repainted.region.contains(QPoint(10, below)), movesTheRest);
    }
};

KAVO_TEST(TestMarkdownEditorRepaint)
#include "TestMarkdownEditorRepaint.moc"

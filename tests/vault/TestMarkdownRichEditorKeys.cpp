#include "support/TabWalkHost.h"
#include "support/TestRegistry.h"
#include "vault/MarkdownRichEditor.h"

#include <QApplication>
#include <QTest>

// The note editor by keys: Tab types a tab into the note; Ctrl+Tab takes the focus out of it to
// the next control, Shift+Tab and Ctrl+Shift+Tab to the previous one, so the keyboard is never
// held in it.
class TestMarkdownRichEditorKeys : public QObject
{
    Q_OBJECT
private slots:
    void ctrlTabLeavesAndTabTypes()
    {
        TabWalkHost host{KavoLayout::Modern};
        auto* editor = new MarkdownRichEditor(&host);
        host.addPart(editor);
        QVERIFY(host.showActive());
        QWidget::setTabOrder(host.before, editor);
        QWidget::setTabOrder(editor, host.after);

        editor->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(editor->hasFocus());
        QTest::keyClick(editor, Qt::Key_Tab);
        QVERIFY(editor->hasFocus());
        QCOMPARE(editor->toPlainText(), QStringLiteral("\t"));

        QTest::keyClick(editor, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), host.after);
        editor->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(editor->hasFocus());
        QTest::keyClick(editor, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), host.before);
        editor->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(editor->hasFocus());
        QTest::keyClick(editor, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), host.before);
        QCOMPARE(editor->toPlainText(), QStringLiteral("\t"));
    }
};

KAVO_TEST(TestMarkdownRichEditorKeys)
#include "TestMarkdownRichEditorKeys.moc"

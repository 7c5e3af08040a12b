#include "platform/AccessibleLineEdit.h"
#include "support/TestRegistry.h"

#include <QAccessible>
#include <QLineEdit>
#include <QTest>

// A text field as a screen reader reads it: described only by a hint its name does not say, and
// otherwise heard as Qt's own field (its text, caret, selection, edits; a password's characters
// never read out).
class TestAccessibleLineEdit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { AccessibleLineEdit::install(); }

    void aFieldIsDescribedOnlyByWhatItsNameDoesNotSay_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("placeholder");
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<QString>("description");
        QTest::newRow("named by its placeholder") << "API key (optional)" << "API key (optional)" << "" << "";
        QTest::newRow("named by its tooltip") << "Search notes" << "" << "Search notes" << "";
        QTest::newRow("a placeholder beside a label") << "Backend URL" << "https://example.org/v1" << ""
                                                      << "https://example.org/v1";
        QTest::newRow("a tooltip beside a label") << "Port" << "" << "From 1024 to 65535" << "From 1024 to 65535";
        QTest::newRow("a placeholder its name already says") << "Note title" << "Title" << "" << "";
        QTest::newRow("a placeholder inside a word of its name") << "Subtitles" << "Title" << "" << "Title";
        QTest::newRow("a placeholder that is its name with an ellipsis")
            << "Search all conversations" << "Search all conversations…" << "" << "";
        QTest::newRow("a tooltip that is its name, a placeholder that is not")
            << "Model" << "Check connection lists the models" << "Model" << "Check connection lists the models";
    }
    void aFieldIsDescribedOnlyByWhatItsNameDoesNotSay()
    {
        QFETCH(QString, name);
        QFETCH(QString, placeholder);
        QFETCH(QString, toolTip);
        QFETCH(QString, description);
        QLineEdit field;
        field.setAccessibleName(name);
        field.setPlaceholderText(placeholder);
        field.setToolTip(toolTip);
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&field);
        QVERIFY(element);
        QCOMPARE(element->role(), QAccessible::EditableText);
        QCOMPARE(element->text(QAccessible::Name), name);
        QCOMPARE(element->text(QAccessible::Description), description);
        field.setAccessibleDescription(QStringLiteral("Its own"));
        QCOMPARE(element->text(QAccessible::Description), QStringLiteral("Its own"));
    }

    void aFieldIsReadAndEditedAsQtsOwn()
    {
        QLineEdit field;
        field.setText(QStringLiteral("hello world"));
        field.setCursorPosition(5);
        field.setSelection(6, 5);
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&field);
        QAccessibleTextInterface* text = element->textInterface();
        QVERIFY(text);
        QCOMPARE(element->text(QAccessible::Value), QStringLiteral("hello world"));
        QCOMPARE(text->characterCount(), 11);
        QCOMPARE(text->text(0, 5), QStringLiteral("hello"));
        QCOMPARE(text->selectionCount(), 1);
        int start = -1;
        int end = -1;
        text->selection(0, &start, &end);
        QCOMPARE(start, 6);
        QCOMPARE(end, 11);
        QCOMPARE(text->textAtOffset(7, QAccessible::WordBoundary, &start, &end), QStringLiteral("world"));
        QVERIFY(element->state().editable);
        QVERIFY(!element->state().passwordEdit);
        element->editableTextInterface()->replaceText(0, 5, QStringLiteral("goodbye"));
        QCOMPARE(field.text(), QStringLiteral("goodbye world"));
        field.setReadOnly(true);
        QVERIFY(element->state().readOnly);
        element->editableTextInterface()->insertText(0, QStringLiteral("x"));
        QCOMPARE(field.text(), QStringLiteral("goodbye world"));
    }

    void aPasswordIsNeverReadOut()
    {
        QLineEdit field;
        field.setEchoMode(QLineEdit::Password);
        field.setText(QStringLiteral("sk-secret"));
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&field);
        QVERIFY(element->state().passwordEdit);
        QCOMPARE(element->text(QAccessible::Value), QStringLiteral("*********"));
        QAccessibleTextInterface* text = element->textInterface();
        QCOMPARE(text->text(0, 9), QString());
        int start = 0;
        int end = 0;
        QCOMPARE(text->textAtOffset(2, QAccessible::WordBoundary, &start, &end), QString());
        QCOMPARE(text->characterCount(), 9);
    }
};

KAVO_TEST(TestAccessibleLineEdit)
#include "TestAccessibleLineEdit.moc"

#include "support/TestRegistry.h"
#include "window/ConversationNameSheet.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// A naming sheet that opens with a name has it selected in its field, so typing replaces it.
class TestConversationNameSheetKeys : public QObject
{
    Q_OBJECT
private slots:
    void typingReplacesTheOldName_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("requireText");
        QTest::addColumn<QString>("oldName");
        QTest::newRow("rename tab") << QStringLiteral("Rename Tab") << false << QStringLiteral("Weekend plans");
        QTest::newRow("rename folder") << QStringLiteral("Rename Folder") << true << QStringLiteral("Work");
    }

    void typingReplacesTheOldName()
    {
        QFETCH(QString, title);
        QFETCH(bool, requireText);
        QFETCH(QString, oldName);
        ConversationNameSheet sheet(title, QStringLiteral("Title"), QStringLiteral("Rename"), 300, requireText, oldName);
        sheet.open();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QTRY_VERIFY(sheet.field()->hasFocus());
        QCOMPARE(sheet.field()->selectedText(), oldName);
        QTest::keyClicks(sheet.field(), QStringLiteral("Garden"));
        QCOMPARE(sheet.field()->text(), QStringLiteral("Garden"));
        QVERIFY(sheet.confirmButton()->isEnabled());
    }
};

KAVO_TEST(TestConversationNameSheetKeys)
#include "TestConversationNameSheetKeys.moc"

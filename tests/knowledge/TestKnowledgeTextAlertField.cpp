#include "knowledge/KnowledgeLibraryTextAlert.h"
#include "support/TestRegistry.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>

// The library's naming alerts open with the old name selected, so typing replaces it.
class TestKnowledgeTextAlertField : public QObject
{
    Q_OBJECT
private slots:
    void typingReplacesTheOldName_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("oldName");
        QTest::newRow("rename document") << QStringLiteral("Rename document") << QStringLiteral("Rivers.pdf");
        QTest::newRow("rename folder") << QStringLiteral("Rename Folder") << QStringLiteral("notes");
    }

    void typingReplacesTheOldName()
    {
        QFETCH(QString, title);
        QFETCH(QString, oldName);
        QWidget host;
        host.resize(500, 400);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        using Role = KnowledgeLibraryTextAlert::Role;
        KnowledgeLibraryTextAlert alert(title, QString(), {{QStringLiteral("Save"), Role::normal}, {QStringLiteral("Cancel"), Role::cancel}},
                                        &host);
        QLineEdit* field = alert.addTextField(QStringLiteral("Title"), oldName);
        alert.open();
        QVERIFY(QTest::qWaitForWindowExposed(&alert));
        QTRY_VERIFY(field->hasFocus());
        QCOMPARE(field->selectedText(), oldName);
        QTest::keyClicks(field, QStringLiteral("Deltas"));
        QCOMPARE(field->text(), QStringLiteral("Deltas"));
    }
};

KAVO_TEST(TestKnowledgeTextAlertField)
#include "TestKnowledgeTextAlertField.moc"

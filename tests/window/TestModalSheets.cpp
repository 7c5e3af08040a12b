#include "support/TestRegistry.h"
#include "window/AboutKavoView.h"
#include "window/LegalDocumentSheet.h"
#include "window/ModalSheets.h"

#include <QDialog>
#include <QMessageBox>
#include <QTest>

#include <memory>

// Which of the window's dialogs count as modal sheets for the state hub's modal flag.
class TestModalSheets : public QObject
{
    Q_OBJECT
private slots:
    void namedSheets_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("modal");
        QTest::newRow("rename tab") << "renameTabSheet" << true;
        QTest::newRow("new folder") << "newFolderSheet" << true;
        QTest::newRow("rename folder") << "renameFolderSheet" << true;
        QTest::newRow("trash confirmation") << "trashConfirmation" << false;
        QTest::newRow("folder delete confirmation") << "deleteFolderConfirmation" << false;
        QTest::newRow("memory atlas") << "memoryAtlasSheet" << false;
        QTest::newRow("unnamed") << "" << false;
    }

    void namedSheets()
    {
        QFETCH(QString, name);
        QFETCH(bool, modal);
        QDialog sheet;
        sheet.setObjectName(name);
        QVERIFY(!isModalSheet(&sheet)); // hidden: never
        sheet.show();
        QCOMPARE(isModalSheet(&sheet), modal);
    }

    void aboutAndLegalSheetsCount()
    {
        QVERIFY(!isModalSheet(nullptr));
        auto about = std::make_unique<AboutKavoView>();
        about->show();
        QVERIFY(isModalSheet(about.get()));
        auto legal = std::make_unique<LegalDocumentSheet>(BundledLegalDocuments::Document::Eula);
        legal->show();
        QVERIFY(isModalSheet(legal.get()));
        legal->hide();
        QVERIFY(!isModalSheet(legal.get()));
        QMessageBox alert(QMessageBox::Warning, QStringLiteral("Alert"), QStringLiteral("Text"));
        alert.show();
        QVERIFY(!isModalSheet(&alert));
    }
};

KAVO_TEST(TestModalSheets)
#include "TestModalSheets.moc"

#include "platform/PluginLibrary.h"
#include "platform/PrintPlugin.h"
#include "support/TestRegistry.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QWidget>

// Printing lives in a plug-in loaded with the first print: its dialog takes the document and
// goes with it; without the plug-in there is no dialog and the document is let go.
class TestPrintPlugin : public QObject
{
    Q_OBJECT
    QStringList m_buildFolders;

private slots:
    void initTestCase() { m_buildFolders = PluginLibrary::searchFolders(); }

    void cleanup()
    {
        PluginLibrary::setSearchFolders(m_buildFolders);
        PrintPlugin::forgetForTesting();
    }

    void theDialogTakesTheDocumentAndGoesWhenClosed()
    {
        QWidget window;
        auto* document = new QTextDocument;
        document->setPlainText(QStringLiteral("Quarterly figures"));
        const QPointer<QTextDocument> printed = document;
        const QPointer<QDialog> dialog = PrintPlugin::makePrintDialog(document, &window);
        QVERIFY(dialog);
        QCOMPARE(dialog->parentWidget(), &window);
        QCOMPARE(printed->parent(), dialog.data());
        QVERIFY(!dialog->isVisible());
        QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
        dialog->close();
        QTRY_VERIFY(!dialog);
        QVERIFY(!printed);
    }

    void withoutThePlugInThereIsNoDialog()
    {
        const QTemporaryDir empty;
        PluginLibrary::setSearchFolders({empty.path()});
        PrintPlugin::forgetForTesting();
        QWidget window;
        const QPointer<QTextDocument> document = new QTextDocument;
        QVERIFY(!PrintPlugin::makePrintDialog(document, &window));
        QVERIFY(!document);
    }
};

KAVO_TEST(TestPrintPlugin)
#include "TestPrintPlugin.moc"

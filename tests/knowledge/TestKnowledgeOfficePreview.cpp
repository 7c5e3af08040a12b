#include "design/ThemeLookup.h"
#include "knowledge/KnowledgeOfficeConverter.h"
#include "knowledge/KnowledgeOriginalPreviewView.h"
#include "knowledge/KnowledgePDFKitView.h"
#include "platform/PdfPlugin.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QAbstractScrollArea>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPdfDocument>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>

// Office originals: which files convert, the conversion to PDF with the installed suite (once,
// then from the cache), the 612-point page, and the "Open in <App>" fallback when the suite is
// missing, fails or runs too long.
class TestKnowledgeOfficePreview : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_folder;

    QString writeRtf(const QString& name, const QString& words)
    {
        const QString path = m_folder.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("{\\rtf1\\ansi\\deff0 {\\fonttbl {\\f0 Helvetica;}}\\f0\\fs28 " + words.toUtf8() + "\\par}\n");
        return path;
    }

    static void resetConverter()
    {
        KnowledgeOfficeConverter::shared().setProgramForTesting(std::nullopt);
        KnowledgeOfficeConverter::shared().setTimeLimitForTesting(std::chrono::seconds(90));
    }

private slots:
    void convertibleTypes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("convertible");
        for (const char* name : {"a.doc", "a.docx", "a.odt", "a.rtf", "a.xls", "a.xlsx", "a.ods", "a.pptx"})
            QTest::newRow(name) << QString::fromLatin1(name) << true;
        for (const char* name : {"a.epub", "a.bin", "a.txt", "a.pdf", "a.png"})
            QTest::newRow(name) << QString::fromLatin1(name) << false;
    }
    void convertibleTypes()
    {
        QFETCH(QString, name);
        QFETCH(bool, convertible);
        // Not created: the type comes from the name alone.
        QCOMPARE(KnowledgeOfficeConverter::isConvertible(m_folder.filePath(name)), convertible);
    }

    void officeFileConvertsOnceAndShowsAsPdf()
    {
        if (KnowledgeOfficeConverter::shared().program().isEmpty())
            QSKIP("The office suite is not installed here.");
        const QString path = writeRtf(QStringLiteral("memo.rtf"), QStringLiteral("Quarterly memo for the office preview"));
        KnowledgeOriginalPreviewView preview;
        preview.resize(700, 800);
        preview.show();
        preview.setFileURL(QUrl::fromLocalFile(path));
        QCOMPARE(preview.mode(), KnowledgeOriginalPreviewView::Mode::office);
        QVERIFY(preview.isPreparing());
        QTRY_VERIFY_WITH_TIMEOUT(!preview.isPreparing(), 180000);
        QCOMPARE(preview.mode(), KnowledgeOriginalPreviewView::Mode::office);
        PdfDocument* document = preview.officeView()->document();
        QVERIFY(document);
        QVERIFY(document->pageCount() >= 1);
        auto* qtDocument = qobject_cast<QPdfDocument*>(document->object());
        QVERIFY(qtDocument);
        QVERIFY(qtDocument->getAllText(0).text().contains(QStringLiteral("Quarterly memo")));
        const std::optional<QString> cached = KnowledgeOfficeConverter::cachedPDF(path);
        QVERIFY(cached);
        QVERIFY(cached->startsWith(KnowledgeOfficeConverter::cacheFolder()));

        // Zoom 1 lays a 612-point page exactly as wide as the pane.
        KnowledgePDFKitView* office = preview.officeView();
        office->setUserZoom(1);
        QCOMPARE(office->pdfView()->zoomMode(), PdfView::ZoomMode::Custom);
        QVERIFY(qAbs(office->pdfView()->zoomFactor() - office->fitScale()) < 0.021);
        const double resolution = office->pdfView()->widget()->logicalDpiX() / 72.0;
        const QMargins margins = office->pdfView()->documentMargins();
        const double paneWidth = office->pdfView()->widget()->viewport()->width() - margins.left() - margins.right();
        QVERIFY(qAbs(office->fitScale() - paneWidth / (612 * resolution)) < 1e-6);
        office->setUserZoom(5);
        QVERIFY(qAbs(office->pdfView()->zoomFactor() - 3 * office->fitScale()) < 0.021);
        office->setUserZoom(1);

        preview.setTheme(ThemeLookup::currentTheme());
        QTest::qWait(200);
        QVERIFY(preview.grab().save(shotPath(QStringLiteral("knowledge-office-preview"))));

        // A second view of the same file comes from the cache, without the suite.
        KnowledgeOfficeConverter::shared().setProgramForTesting(QStringLiteral("/nonexistent/soffice"));
        const auto restore = qScopeGuard(&TestKnowledgeOfficePreview::resetConverter);
        KnowledgeOriginalPreviewView again;
        again.setFileURL(QUrl::fromLocalFile(path));
        QTRY_VERIFY_WITH_TIMEOUT(!again.isPreparing(), 5000);
        QCOMPARE(again.mode(), KnowledgeOriginalPreviewView::Mode::office);
        QVERIFY(again.officeView()->document()->pageCount() >= 1);
    }

    // Without a working suite the file keeps its name and "Open in <App>"; a conversion that
    // runs past its limit is stopped.
    void fallsBackToOpenIn_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("not installed") << QString();
        QTest::newRow("fails to start") << QStringLiteral("/nonexistent/soffice");
        QTest::newRow("exits with an error") << QStringLiteral("/bin/false");
        QTest::newRow("runs too long") << QStringLiteral("sleep-script");
    }
    void fallsBackToOpenIn()
    {
        QFETCH(QString, program);
        if (program == QLatin1String("sleep-script")) {
            program = m_folder.filePath(QStringLiteral("slow-suite"));
            writeTestFile(program, "#!/bin/sh\nexec sleep 30\n");
            QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        KnowledgeOfficeConverter::shared().setProgramForTesting(program);
        KnowledgeOfficeConverter::shared().setTimeLimitForTesting(std::chrono::milliseconds(300));
        const auto restore = qScopeGuard(&TestKnowledgeOfficePreview::resetConverter);
        const QString path = writeRtf(QStringLiteral("fallback-%1.rtf").arg(QTest::currentDataTag()).replace(u' ', u'-'),
                                      QStringLiteral("never shown"));
        KnowledgeOriginalPreviewView preview;
        preview.setFileURL(QUrl::fromLocalFile(path));
        if (program.isEmpty())
            QVERIFY(!preview.isPreparing());
        QTRY_VERIFY_WITH_TIMEOUT(!preview.isPreparing(), 30000);
        QCOMPARE(preview.mode(), KnowledgeOriginalPreviewView::Mode::file);
        QCOMPARE(preview.shownText(), QFileInfo(path).fileName());
        QVERIFY(preview.openButton()->text().startsWith(QStringLiteral("Open")));
        QVERIFY(!KnowledgeOfficeConverter::cachedPDF(path));
    }
};

KAVO_TEST(TestKnowledgeOfficePreview)
#include "TestKnowledgeOfficePreview.moc"

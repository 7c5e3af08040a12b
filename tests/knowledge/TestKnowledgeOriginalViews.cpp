#include "design/ThemeLookup.h"
#include "knowledge/KnowledgeOriginalImageView.h"
#include "knowledge/KnowledgeOriginalLoader.h"
#include "knowledge/KnowledgeOriginalPreviewView.h"
#include "knowledge/KnowledgeOriginalViewRules.h"
#include "knowledge/KnowledgePDFKitView.h"
#include "knowledge/KnowledgePDFReaderView.h"
#include "knowledge/KnowledgePDFThumbnailRail.h"
#include "knowledge/KnowledgePageChrome.h"
#include "platform/PdfPlugin.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <memory>

// The original views: page texts and zoom arithmetic, the page bar, what the pane shows for
// each loader state, the PDF view's page reports and zoom, thumbnails, images and previews.
class TestKnowledgeOriginalViews : public QObject
{
    Q_OBJECT
private:
    static QString writePdf(int pages)
    {
        const QString path = QDir::temp().filePath(QStringLiteral("kavo-original-%1.pdf").arg(pages));
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QPageSize::Letter));
        QPainter painter(&writer);
        QFont big = painter.font();
        big.setPointSize(48);
        painter.setFont(big);
        for (int page = 0; page < pages; ++page) {
            if (page > 0)
                writer.newPage();
            painter.drawText(QRect(0, 0, writer.width(), writer.height() / 2), Qt::AlignCenter,
                             QStringLiteral("Page %1").arg(page + 1));
        }
        return path;
    }

private slots:
    void pageTexts()
    {
        using namespace KnowledgeOriginalViewRules;
        QCOMPARE(pageText(3, 9), QStringLiteral("Page 3 of 9"));
        QCOMPARE(pageText(3, 0), QStringLiteral("Page 3"));
        QCOMPARE(pageAccessibilityLabel(2, -1), QStringLiteral("Page 2"));
    }

    void zoomArithmetic_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<double>("clamped");
        QTest::newRow("fit") << 1.0 << "100%" << 1.0;
        QTest::newRow("rounded") << 1.234 << "123%" << 1.234;
        QTest::newRow("below half") << 0.25 << "50%" << 0.5;
        QTest::newRow("above three") << 3.7 << "300%" << 3.0;
        QTest::newRow("not a number") << std::nan("") << "50%" << 0.5;
    }
    void zoomArithmetic()
    {
        QFETCH(double, zoom);
        QFETCH(QString, percent);
        QFETCH(double, clamped);
        QCOMPARE(KnowledgeOriginalViewRules::zoomPercentText(zoom), percent);
        QCOMPARE(KnowledgeOriginalViewRules::clampedZoom(zoom), clamped);
    }

    void magnifications()
    {
        using namespace KnowledgeOriginalViewRules;
        QCOMPARE(magnification(1.0, 1224, kPreviewPageWidth), 2.0);
        QCOMPARE(magnification(0.25, 1224, kPreviewPageWidth), 1.0);
        QCOMPARE(magnification(5, 1224, kPreviewPageWidth), 6.0);
        QCOMPARE(magnification(1.0, 800, 1600), 0.5);
        QCOMPARE(magnification(1.0, 0, 1600), 1.0);
        QCOMPARE(magnification(2.0, 400, 0.5), 800.0);
        QVERIFY(!shouldApplyMagnification(1.01, 1.02));
        QVERIFY(shouldApplyMagnification(1.01, 1.04));
        QVERIFY(fitsWidth(1.004));
        QVERIFY(!fitsWidth(1.02));
        QCOMPARE(pageIndex(0, 5), 0);
        QCOMPARE(pageIndex(-3, 5), 0);
        QCOMPARE(pageIndex(9, 5), 4);
        QCOMPARE(pageIndex(2, 0), 0);
    }

    void contentChoice_data()
    {
        using Kind = KnowledgeOriginalKind;
        using Failure = KnowledgeOriginalFailure;
        using Content = KnowledgeOriginalViewRules::OriginalContent;
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("failure");
        QTest::addColumn<bool>("preview");
        QTest::addColumn<bool>("image");
        QTest::addColumn<bool>("pdf");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<int>("content");
        QTest::newRow("locked") << int(Kind::pdf) << int(Failure::locked) << true << false << false << false << int(Content::placeholder);
        QTest::newRow("changed pdf shows") << int(Kind::pdf) << int(Failure::changed) << true << false << true << false << int(Content::pdf);
        QTest::newRow("changed nothing") << int(Kind::pdf) << int(Failure::changed) << false << false << false << false << int(Content::placeholder);
        QTest::newRow("file preview") << int(Kind::file) << int(Failure::none) << true << false << false << false << int(Content::preview);
        QTest::newRow("image") << int(Kind::image) << int(Failure::none) << true << true << false << false << int(Content::image);
        QTest::newRow("loading over pdf") << int(Kind::pdf) << int(Failure::none) << true << false << true << true << int(Content::pdf);
        QTest::newRow("loading alone") << int(Kind::none) << int(Failure::none) << false << false << false << true << int(Content::nothing);
        QTest::newRow("nothing at all") << int(Kind::none) << int(Failure::none) << false << false << false << false << int(Content::placeholder);
    }
    void contentChoice()
    {
        QFETCH(int, kind);
        QFETCH(int, failure);
        QFETCH(bool, preview);
        QFETCH(bool, image);
        QFETCH(bool, pdf);
        QFETCH(bool, loading);
        QFETCH(int, content);
        KnowledgeOriginalViewRules::OriginalContentInputs inputs{kind, failure, preview, image, pdf, loading};
        QCOMPARE(int(KnowledgeOriginalViewRules::originalContent(inputs)), content);
        QCOMPARE(KnowledgeOriginalViewRules::placeholderFailure(int(KnowledgeOriginalFailure::none)),
                 int(KnowledgeOriginalFailure::missing));
    }

    void pageBar_data()
    {
        QTest::addColumn<qint64>("page");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<bool>("previous");
        QTest::addColumn<bool>("next");
        QTest::newRow("unknown count") << qint64(3) << qint64(0) << true << true;
        QTest::newRow("first of unknown") << qint64(1) << qint64(0) << false << true;
        QTest::newRow("one of one") << qint64(1) << qint64(1) << false << false;
        QTest::newRow("last") << qint64(5) << qint64(5) << true << false;
        QTest::newRow("middle") << qint64(2) << qint64(5) << true << true;
    }
    void pageBar()
    {
        QFETCH(qint64, page);
        QFETCH(qint64, count);
        QFETCH(bool, previous);
        QFETCH(bool, next);
        KnowledgePageChrome chrome;
        QSignalSpy requests(&chrome, &KnowledgePageChrome::pageChangeRequested);
        chrome.setPage(page, count);
        QCOMPARE(chrome.previousButton()->isEnabled(), previous);
        QCOMPARE(chrome.nextButton()->isEnabled(), next);
        QCOMPARE(chrome.pageText(), KnowledgeOriginalViewRules::pageText(page, count));
        chrome.pageField()->setText(QStringLiteral("7"));
        emit chrome.pageField()->editingFinished();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().first().toLongLong(), 7);
    }

    void readerPaneFollowsTheLoader()
    {
        KnowledgeOriginalLoader loader;
        KnowledgePDFReaderView pane(&loader);
        pane.resize(600, 700);
        pane.show();
        QCOMPARE(pane.placeholderText(), QStringLiteral("No original file is stored for this document."));
        QVERIFY(pane.pageChrome()->isVisibleTo(&pane));

        loader.prepare(1);
        loader.setLoading(true);
        QCOMPARE(pane.content(), KnowledgeOriginalViewRules::OriginalContent::nothing);
        QVERIFY(pane.isSpinnerShown());

        loader.applyFile(QUrl::fromLocalFile(writePdf(4)), 1, false);
        loader.setLoading(false);
        QCOMPARE(pane.content(), KnowledgeOriginalViewRules::OriginalContent::pdf);
        QVERIFY(!pane.isSpinnerShown());
        QCOMPARE(pane.pdfView()->document()->pageCount(), 4);

        // A text file: no page bar, the pane names the original file.
        const QUrl text = writeTestFile(QDir::temp().filePath("kavo-original.txt"), "plain notes\n");
        loader.prepare(2);
        loader.applyFile(text, 2, false);
        QCOMPARE(pane.content(), KnowledgeOriginalViewRules::OriginalContent::preview);
        QVERIFY(!pane.pageChrome()->isVisibleTo(&pane));
        QCOMPARE(pane.accessibleName(), QStringLiteral("Original file"));
        QCOMPARE(pane.previewView()->mode(), KnowledgeOriginalPreviewView::Mode::text);
        QCOMPARE(pane.previewView()->shownText(), QStringLiteral("plain notes\n"));

        const QUrl other = writeTestFile(QDir::temp().filePath("kavo-original.bin"), QByteArray("\x00\x01\x02", 3));
        loader.prepare(3);
        loader.applyFile(other, 3, false);
        QCOMPARE(pane.previewView()->mode(), KnowledgeOriginalPreviewView::Mode::file);
        QCOMPARE(pane.previewView()->shownText(), QStringLiteral("kavo-original.bin"));
        QVERIFY(pane.previewView()->openButton()->text().startsWith(QStringLiteral("Open")));

        loader.prepare(4);
        loader.applyFile(QUrl::fromLocalFile(QDir::temp().filePath("gone.pdf")), 4, false);
        QCOMPARE(pane.placeholderText(), QStringLiteral("Couldn't open this file."));
    }

    void textOriginalsShowTheirText_data()
    {
        QTest::addColumn<qsizetype>("lines");
        QTest::addColumn<qsizetype>("shown");
        const QByteArray line("2026-12-31 sensor reading salinity 35.2 temperature 18.4 station delta-7\n");
        QTest::newRow("short") << qsizetype(3) << 3 * line.size();
        QTest::newRow("5 MB") << 5000000 / line.size() << KnowledgeOriginalPreviewView::kTextPreviewChars;
    }

    // A text original shows its text, a long one its first characters, never just its name.
    void textOriginalsShowTheirText()
    {
        QFETCH(qsizetype, lines);
        QFETCH(qsizetype, shown);
        const QByteArray line("2026-12-31 sensor reading salinity 35.2 temperature 18.4 station delta-7\n");
        const QUrl url = writeTestFile(QDir::temp().filePath(QStringLiteral("kavo-original-%1.txt").arg(lines)),
                                       line.repeated(lines));
        KnowledgeOriginalPreviewView view;
        view.setFileURL(url);
        QCOMPARE(view.mode(), KnowledgeOriginalPreviewView::Mode::text);
        const QString text = view.shownText();
        QCOMPARE(text.size(), shown);
        QVERIFY(text.startsWith(QString::fromLatin1(line)));
        QVERIFY(!view.openButton()->isVisibleTo(&view));
    }

    // A text original is heard as read-only text named by the document, else by its file.
    void aTextOriginalIsHeardByItsDocumentsName_data()
    {
        QTest::addColumn<QString>("documentName");
        QTest::addColumn<QString>("heard");
        QTest::newRow("the document's name") << "Sensor log.txt" << "Sensor log.txt";
        QTest::newRow("no name given") << "" << "kavo-original-heard.txt";
    }
    void aTextOriginalIsHeardByItsDocumentsName()
    {
        QFETCH(QString, documentName);
        QFETCH(QString, heard);
        const QUrl url = writeTestFile(QDir::temp().filePath(QStringLiteral("kavo-original-heard.txt")), "salinity 35.2\n");
        KnowledgeOriginalPreviewView view;
        view.setDocumentName(documentName);
        view.setFileURL(url);
        QCOMPARE(view.mode(), KnowledgeOriginalPreviewView::Mode::text);
        auto* text = view.findChild<QPlainTextEdit*>();
        QVERIFY(text);
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(text);
        QCOMPARE(element->text(QAccessible::Name), heard);
        QCOMPARE(element->role(), QAccessible::EditableText);
        QVERIFY(element->state().readOnly);
    }

    // The placeholder's message in a wide pane shows all the lines it takes at its width.
    void placeholderShowsItsWholeMessage()
    {
        KnowledgeOriginalLoader loader;
        KnowledgePDFReaderView pane(&loader);
        pane.resize(1000, 700);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QLabel* message = nullptr;
        for (QLabel* label : pane.findChildren<QLabel*>()) {
            if (label->text() == pane.placeholderText())
                message = label;
        }
        QVERIFY(message);
        QTRY_VERIFY(message->isVisible());
        QTRY_VERIFY2(message->height() >= message->heightForWidth(message->width()),
                     qPrintable(QStringLiteral("the message is %1 px high, its lines need %2")
                                    .arg(message->height())
                                    .arg(message->heightForWidth(message->width()))));
    }

    void pdfViewReportsPagesAndZooms()
    {
        const std::unique_ptr<PdfDocument> document(PdfPlugin::makeDocument());
        QCOMPARE(document->load(writePdf(6)), PdfDocument::Error::None);
        KnowledgePDFKitView view;
        view.resize(500, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.setDocument(document.get());
        QSignalSpy reports(&view, &KnowledgePDFKitView::visiblePageChanged);
        view.setCurrentPage(4);
        QTRY_COMPARE(view.visiblePage(), 4);
        QCOMPARE(reports.size(), 0); // told, not scrolled: no report back
        view.setCurrentPage(99);
        QTRY_COMPARE(view.visiblePage(), 6);

        view.pdfView()->widget()->verticalScrollBar()->setValue(0);
        QTRY_COMPARE(reports.size(), 1);
        QCOMPARE(reports.last().first().toLongLong(), 1);

        view.setUserZoom(1.004);
        QCOMPARE(view.pdfView()->zoomMode(), PdfView::ZoomMode::FitToWidth);
        view.setUserZoom(0.2);
        QCOMPARE(view.pdfView()->zoomMode(), PdfView::ZoomMode::Custom);
        QVERIFY(qAbs(view.pdfView()->zoomFactor() - 0.5 * view.fitScale()) < 1e-6);
        view.setUserZoom(10);
        QVERIFY(qAbs(view.pdfView()->zoomFactor() - 3 * view.fitScale()) < 1e-6);
    }

    // A page asked for is shown from its top edge, however far down: one row higher is the gap
    // above it, so the page before is not drawn (nor rendered) for nothing.
    void pageJumpsLandOnThePageEdge_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::newRow("fits the width") << 1.0;
        QTest::newRow("zoomed in") << 1.7;
    }
    void pageJumpsLandOnThePageEdge()
    {
        QFETCH(double, zoom);
        const std::unique_ptr<PdfDocument> document(PdfPlugin::makeDocument());
        QCOMPARE(document->load(writePdf(60)), PdfDocument::Error::None);
        KnowledgePDFKitView view;
        view.resize(517, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.setDocument(document.get());
        view.setUserZoom(zoom);
        QScrollBar* bar = view.pdfView()->widget()->verticalScrollBar();
        const QRgb gap = view.pdfView()->widget()->palette().color(QPalette::Dark).rgb();
        const auto topRow = [&view] {
            const QImage shot = view.pdfView()->widget()->viewport()->grab().toImage();
            return shot.pixel(shot.width() / 2, 0);
        };
        for (const qint64 page : {57, 31, 2, 44}) {
            view.setCurrentPage(page);
            QTRY_COMPARE(view.visiblePage(), int(page));
            const int top = bar->value();
            QVERIFY(topRow() != gap);
            bar->setValue(top - 1);
            QCOMPARE(topRow(), gap);
            bar->setValue(top);
        }
    }

    void thumbnailsRenderAndReportClicks()
    {
        const std::unique_ptr<PdfDocument> document(PdfPlugin::makeDocument());
        QCOMPARE(document->load(writePdf(3)), PdfDocument::Error::None);
        KnowledgePDFThumbnailRail rail;
        rail.resize(90, 400);
        rail.setDocument(document.get());
        rail.show();
        QCOMPARE(rail.model()->rowCount(), 3);
        QTRY_VERIFY(rail.thumbnails()->isRendered(0));
        QSignalSpy selected(&rail, &KnowledgePDFThumbnailRail::pageSelected);
        rail.setCurrentPage(2);
        QCOMPARE(selected.size(), 0);
        const QRect second = rail.visualRect(rail.model()->index(2, 0));
        QTest::mouseClick(rail.viewport(), Qt::LeftButton, {}, second.center());
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.first().first().toLongLong(), 3);
    }

    void imageFitsThePaneWidth()
    {
        QImage image(1600, 400, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        KnowledgeOriginalImageView view;
        view.resize(800, 500);
        view.show();
        view.setImage(image);
        QTRY_VERIFY(qAbs(view.magnification() - double(view.viewport()->width()) / 1600) < 0.021);
        view.setUserZoom(2);
        QVERIFY(qAbs(view.magnification() - 2.0 * view.viewport()->width() / 1600) < 0.021);
    }

    void renders_data() { addAppearanceRows(); }
    void renders()
    {
        const RowAppearance appearance;
        KnowledgeOriginalLoader loader;
        KnowledgePDFReaderView pane(&loader);
        pane.setTheme(ThemeLookup::currentTheme());
        pane.resize(520, 640);
        loader.prepare(1);
        loader.applyFile(QUrl::fromLocalFile(writePdf(3)), 1, false);
        pane.setPage(2, 3);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QTest::qWait(100);
        QVERIFY(pane.grab().save(shotPath("knowledge-original-pdf-" + appearance.suffix())));
        loader.prepare(2);
        loader.applyFile(QUrl::fromLocalFile(QDir::temp().filePath("gone.pdf")), 2, false);
        QVERIFY(pane.grab().save(shotPath("knowledge-original-failure-" + appearance.suffix())));
    }
};

KAVO_TEST(TestKnowledgeOriginalViews)
#include "TestKnowledgeOriginalViews.moc"

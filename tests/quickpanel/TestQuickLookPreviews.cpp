#include "app/AwaitTask.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/composer/QuickLookPreviews.h"
#include "chat/transcript/VaultPreCaptureUpload.h"
#include "platform/PdfPlugin.h"
#include "platform/PrivateTemp.h"
#include "quickpanel/QuickLookMediaPane.h"
#include "quickpanel/QuickLookPreviewWindow.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMediaPlayer>
#include <QPainter>
#include <QPdfWriter>
#include <QTest>
#include <QToolButton>

namespace {

// A tenth of a second of 8 kHz mono silence.
bool writeQuietWave(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const quint32 samples = 800;
    QByteArray header;
    QDataStream out(&header, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + samples * 2);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(8000) << quint32(16000) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(samples * 2);
    file.write(header);
    file.write(QByteArray(int(samples * 2), '\0'));
    return true;
}

} // namespace

class TestQuickLookPreviews : public QObject
{
    Q_OBJECT

    static QList<QuickLookPreviewWindow*> findSharedWindows()
    {
        QList<QuickLookPreviewWindow*> windows;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* window = qobject_cast<QuickLookPreviewWindow*>(widget))
                windows.append(window);
        }
        return windows;
    }

private slots:
    void names_data()
    {
        QTest::addColumn<QString>("filename");
        QTest::addColumn<QString>("stem");
        QTest::addColumn<QString>("extension");
        QTest::newRow("two dots") << QStringLiteral("notes.final.pdf") << QStringLiteral("notes.final") << QStringLiteral("pdf");
        QTest::newRow("no extension") << QStringLiteral("report") << QStringLiteral("report") << QStringLiteral("bin");
        QTest::newRow("colon") << QStringLiteral("a:b.txt") << QStringLiteral("a-b") << QStringLiteral("txt");
        QTest::newRow("empty") << QString() << QString() << QStringLiteral("bin");
        QTest::newRow("path") << QStringLiteral("../../etc/passwd.txt") << QStringLiteral("passwd") << QStringLiteral("txt");
    }

    void names()
    {
        QFETCH(QString, filename);
        QFETCH(QString, stem);
        QFETCH(QString, extension);
        QCOMPARE(QuickLookPreviews::chatPreviewStem(filename), stem);
        QCOMPARE(QuickLookPreviews::chatPreviewExtension(filename), extension);
    }

    void vaultNamesAndTypes()
    {
        QCOMPARE(QuickLookPreviews::sanitizedPreviewFileName(QStringLiteral("   ")), std::nullopt);
        QCOMPARE(QuickLookPreviews::sanitizedPreviewFileName(QStringLiteral("a/b:c\nd")).value_or(QString()), QStringLiteral("a-b-c d"));
        QCOMPARE(QuickLookPreviews::sanitizedPreviewFileName(QString(200, u'x'))->size(), 120);
        QCOMPARE(QuickLookPreviews::previewFileExtension(QStringLiteral("application/pdf"), QStringLiteral("image/png"), std::nullopt),
                 QStringLiteral("pdf"));
        QCOMPARE(QuickLookPreviews::previewFileExtension(std::nullopt, std::nullopt, QStringLiteral("scan.tiff")), QStringLiteral("tiff"));
        QCOMPARE(QuickLookPreviews::previewFileExtension(std::nullopt, std::nullopt, std::nullopt), QStringLiteral("bin"));
    }

    void vaultPreviewDownloadsPrivatelyAndReplacesOlderFiles()
    {
        StandinBackend standin;
        QVERIFY2(standin.start(), qPrintable(standin.standardError()));
        StaticBackendEndpoint endpoint(standin.baseUrl(), standin.token());
        const QString source = QDir::temp().filePath(QStringLiteral("vault-preview.md"));
        writeTestFile(source, "# Heading\nbody");
        auto upload = [&](CancelToken token) -> QCoro::Task<QStringList> {
            const std::optional<BackendConnection> connection = connectionNow(&endpoint);
            const QList<QUrl> files{QUrl::fromLocalFile(source)};
            QStringList ids = co_await token.task(VaultPreCaptureUpload::uploadFiles(token, files, *connection));
            co_return ids;
        };
        const std::optional<QStringList> ids = awaitTask<QStringList>(upload, 15000);
        QVERIFY(ids && ids->size() == 1);

        QuickLookPreviews& previews = QuickLookPreviews::shared();
        QList<QUrl> shown;
        QStringList titles;
        QStringList statuses;
        QString failure;
        previews.onPresent = [&](const QList<QUrl>& files, const QStringList& names) {
            shown = files;
            titles = names;
        };
        previews.onFailure = [&](const QString& message) { failure = message; };
        auto status = [&statuses](const std::optional<QString>& text) { statuses << text.value_or(QStringLiteral("<clear>")); };

        previews.presentVaultAttachmentQuickLook(standin.baseUrl(), status, {{ids->first(), QStringLiteral("My notes.md"), QString()}},
                                                 standin.token());
        QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, 10000);
        QCOMPARE(titles, QStringList{QStringLiteral("My notes.md")});
        QCOMPARE(statuses, (QStringList{QStringLiteral("Loading preview\u2026"), QStringLiteral("<clear>")}));
        const QString first = shown.first().toLocalFile();
        QVERIFY(QFileInfo(first).fileName().startsWith(QStringLiteral("kavo-ql-My notes-")));
        QVERIFY(PrivateTemp::isInside(first));
        QCOMPARE(fileMode(first), 0600);
        QFile file(first);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("# Heading\nbody"));

        // An unknown attachment fails, and the earlier preview's file is gone already.
        shown.clear();
        statuses.clear();
        previews.presentVaultAttachmentQuickLook(standin.baseUrl(), status, {{QStringLiteral("vatt_00000000000000000000000000000000"), QStringLiteral("x"), QString()}},
                                                 standin.token());
        QVERIFY(!QFile::exists(first));
        QTRY_COMPARE_WITH_TIMEOUT(statuses.last(), QStringLiteral("Could not load vault attachment."), 10000);
        QVERIFY(!failure.isEmpty());
        QVERIFY(shown.isEmpty());

        statuses.clear();
        previews.presentVaultAttachmentQuickLook(std::nullopt, status, {}, QString());
        QCOMPARE(statuses, QStringList{QStringLiteral("Backend is not ready.")});
        previews.onPresent = nullptr;
        previews.onFailure = nullptr;
        QFile::remove(source);
    }

    void presentsOnlyExistingLocalFiles()
    {
        QuickLookPreviews& previews = QuickLookPreviews::shared();
        QList<QUrl> shown;
        previews.onPresent = [&](const QList<QUrl>& files, const QStringList&) { shown = files; };
        const QUrl real = writeTestFile(QDir::temp().filePath(QStringLiteral("here.txt")), "x");
        previews.presentQuickLookPanel({QUrl::fromLocalFile(QStringLiteral("/nope/missing.txt")), real});
        QCOMPARE(shown, QList<QUrl>{real});
        shown.clear();
        previews.presentQuickLookPanel({QUrl::fromLocalFile(QStringLiteral("/nope/missing.txt"))});
        QVERIFY(shown.isEmpty());
        previews.onPresent = nullptr;
        QFile::remove(real.toLocalFile());
    }

    // Without a test hook the files go to the window that registered itself, reused for the next.
    void presentsInTheRegisteredWindow()
    {
        QuickLookPreviews& previews = QuickLookPreviews::shared();
        const QUrl first = writeTestFile(QDir::temp().filePath(QStringLiteral("shown.txt")), "first");
        previews.presentQuickLookPanel({first});
        QVERIFY(findSharedWindows().isEmpty());

        previews.setWindowPresenter(&QuickLookPreviewWindow::showShared);
        previews.presentQuickLookPanel({first});
        QList<QuickLookPreviewWindow*> windows = findSharedWindows();
        QCOMPARE(windows.size(), 1);
        QVERIFY(windows.first()->isVisible());
        QCOMPARE(windows.first()->currentKind(), QuickLookPreviewWindow::Kind::text);
        QCOMPARE(windows.first()->windowTitle(), QStringLiteral("shown.txt"));
        windows.first()->close();

        const QUrl second = writeTestFile(QDir::temp().filePath(QStringLiteral("again.txt")), "second");
        previews.presentQuickLookPanel({second});
        QCOMPARE(findSharedWindows(), windows);
        QVERIFY(windows.first()->isVisible());
        QCOMPARE(windows.first()->windowTitle(), QStringLiteral("again.txt"));
        windows.first()->close();
        previews.setWindowPresenter({});
        for (const QUrl& file : {first, second})
            QFile::remove(file.toLocalFile());
    }

    void previewWindowShowsPicturesAndText()
    {
        const QString picture = QDir::temp().filePath(QStringLiteral("look.png"));
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(picture));
        const QUrl text = writeTestFile(QDir::temp().filePath(QStringLiteral("look.txt")), "plain words");
        const QUrl binary = writeTestFile(QDir::temp().filePath(QStringLiteral("look.bin")), QByteArray("\x00\x01\x02", 3));
        QuickLookPreviewWindow window;
        window.showItems({QUrl::fromLocalFile(picture), text, binary}, {QStringLiteral("Picture"), QStringLiteral("Notes"), QStringLiteral("Blob")});
        QCOMPARE(window.currentKind(), QuickLookPreviewWindow::Kind::image);
        QCOMPARE(window.windowTitle(), QStringLiteral("Picture"));
        QVERIFY(window.grab().save(shotPath(QStringLiteral("quicklook-picture"))));
        const QList<QToolButton*> arrows = window.findChildren<QToolButton*>();
        QCOMPARE(arrows.size(), 2);
        arrows.last()->click();
        QCOMPARE(window.currentKind(), QuickLookPreviewWindow::Kind::text);
        arrows.last()->click();
        QCOMPARE(window.currentKind(), QuickLookPreviewWindow::Kind::none);
        QCOMPARE(window.currentIndex(), 2);
        for (const QString& path : {picture, text.toLocalFile(), binary.toLocalFile()})
            QFile::remove(path);
    }

    void previewWindowShowsDocumentsAndMedia()
    {
        const QString pdf = QDir::temp().filePath(QStringLiteral("look.pdf"));
        {
            QPdfWriter writer(pdf);
            QPainter painter(&writer);
            painter.drawText(QPointF(200, 400), QStringLiteral("A page to preview"));
        }
        const QString audio = QDir::temp().filePath(QStringLiteral("look.wav"));
        QVERIFY(writeQuietWave(audio));
        const QUrl video = writeTestFile(QDir::temp().filePath(QStringLiteral("look.mp4")), QByteArray(64, '\0'));
        const QUrl brokenPDF = writeTestFile(QDir::temp().filePath(QStringLiteral("broken.pdf")), "%PDF-1.4 not really");

        QuickLookPreviewWindow window;
        window.resize(640, 480);
        window.showItems({QUrl::fromLocalFile(pdf), QUrl::fromLocalFile(audio), video, brokenPDF},
                         {QStringLiteral("Paper"), QStringLiteral("Voice"), QStringLiteral("Clip"), QStringLiteral("Broken")});
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.currentKind(), QuickLookPreviewWindow::Kind::pdf);
        QVERIFY(window.pdfDocument());
        QCOMPARE(window.pdfDocument()->pageCount(), 1);
        QVERIFY(window.findChild<QAbstractScrollArea*>(QStringLiteral("QuickLookPDF"))->isVisible());
        QVERIFY(window.grab().save(shotPath(QStringLiteral("quicklook-pdf"))));

        QToolButton* next = window.findChildren<QToolButton*>().at(1);
        next->click();
        QCOMPARE(window.currentKind(), QuickLookPreviewWindow::Kind::audio);
        QVERIFY(window.mediaPane() && window.mediaPane()->isVisible());
        QVERIFY(!window.mediaPane()->hasPicture());
        QCOMPARE(window.mediaPane()->player()->source(), QUrl::fromLocalFile(audio));
        // Nothing plays until asked.
        QCOMPARE(window.mediaPane()->player()->playbackState(), QMediaPlayer::StoppedState);
        QVERIFY(window.grab().save(shotPath(QStringLiteral("quicklook-audio"))));

        next->click();
        QCOMPARE(window.currentKind(), QuickLookPreviewWindow::Kind::video);
        QVERIFY(window.mediaPane()->hasPicture());
        QCOMPARE(window.mediaPane()->player()->source(), video);

        // A document that cannot be read falls back to "No preview" and the player lets go.
        next->click();
        QCOMPARE(window.currentKind(), QuickLookPreviewWindow::Kind::none);
        QCOMPARE(window.mediaPane()->player()->playbackState(), QMediaPlayer::StoppedState);
        window.close();
        for (const QString& path : {pdf, audio, video.toLocalFile(), brokenPDF.toLocalFile()})
            QFile::remove(path);
    }
};

KAVO_TEST(TestQuickLookPreviews)
#include "TestQuickLookPreviews.moc"

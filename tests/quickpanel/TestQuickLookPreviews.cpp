#include "app/AwaitTask.h"
#include "app/StaticBackendEndpoint.h"
#include "platform/PrivateTemp.h"
#include "quickpanel/QuickLookPreviewWindow.h"
#include "quickpanel/QuickLookPreviews.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "vault/VaultPreCaptureUpload.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTest>
#include <QToolButton>

class TestQuickLookPreviews : public QObject
{
    Q_OBJECT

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
};

KAVO_TEST(TestQuickLookPreviews)
#include "TestQuickLookPreviews.moc"

#include "chat/composer/ComposerPasteboard.h"
#include "chat/composer/ComposerTemporaryFiles.h"
#include "chat/engine/MultipartFormField.h"
#include "platform/PrivateTemp.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// What a paste or drop yields as attachments: the image table's order and names, other image
// types, the MIME types of uploads and the private temporary files, on real files.
class TestPasteboardAttachments : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString makeFile(const QString& name, const QByteArray& data)
    {
        QFile file(m_dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write a test file");
        file.write(data);
        return file.fileName();
    }

    static int privateFileCount()
    {
        return int(QDir(PrivateTemp::directory()).entryList({QStringLiteral("kavo_paste_*")}, QDir::Files).size());
    }

private slots:
    void imageData_data()
    {
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("png before tiff") << QStringList{"image/tiff", "image/png"} << "pasted-image.png" << "image/png"
                                         << QByteArray("image/png-bytes");
        QTest::newRow("tiff before jpeg") << QStringList{"image/jpeg", "image/tiff"} << "pasted-image.tiff" << "image/tiff"
                                          << QByteArray("image/tiff-bytes");
        QTest::newRow("jpeg") << QStringList{"image/jpeg"} << "pasted-image.jpg" << "image/jpeg" << QByteArray("image/jpeg-bytes");
        QTest::newRow("bmp under another name") << QStringList{"image/x-bmp"} << "pasted-image.bmp" << "image/bmp"
                                                << QByteArray("image/x-bmp-bytes");
        QTest::newRow("icon") << QStringList{"image/vnd.microsoft.icon"} << "pasted-image.ico" << "image/x-icon"
                              << QByteArray("image/vnd.microsoft.icon-bytes");
        QTest::newRow("jpeg 2000 outside the table") << QStringList{"text/plain", "image/jp2"} << "pasted-image.jp2" << "image/jp2"
                                                     << QByteArray("image/jp2-bytes");
    }

    void imageData()
    {
        QFETCH(QStringList, types);
        QFETCH(QString, fileName);
        QFETCH(QString, mimeType);
        QFETCH(QByteArray, data);
        QMimeData mime;
        for (const QString& type : types)
            mime.setData(type, type.toUtf8() + "-bytes");
        const std::optional<PastedImage> image = pasteboardImageData(mime);
        QVERIFY(image);
        QCOMPARE(image->fileName, fileName);
        QCOMPARE(image->mimeType, mimeType);
        QCOMPARE(image->data, data);
        QVERIFY(pasteboardHasImageData(mime));
        QVERIFY(pasteboardHasAttachableContent(mime));
    }

    void noImageData()
    {
        QMimeData empty;
        empty.setData(QStringLiteral("image/png"), QByteArray());
        QVERIFY(!pasteboardImageData(empty));
        QVERIFY(!pasteboardHasImageData(empty));
        QVERIFY(!pasteboardHasAttachableContent(empty));

        // An in-process image becomes PNG.
        QMimeData object;
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::red);
        object.setImageData(picture);
        const std::optional<PastedImage> image = pasteboardImageData(object);
        QVERIFY(image);
        QCOMPARE(image->fileName, QStringLiteral("pasted-image.png"));
        QVERIFY(image->data.startsWith("\x89PNG"));

        // An empty string still counts as something to paste.
        QMimeData text;
        text.setText(QString());
        QVERIFY(pasteboardHasAttachableContent(text));
    }

    void mimeTypes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mimeType");
        QTest::newRow("png") << "photo.png" << "image/png";
        QTest::newRow("pdf") << "paper.pdf" << "application/pdf";
        QTest::newRow("upper-case extension") << "PHOTO.PNG" << "image/png";
        QTest::newRow("no extension") << "README" << "application/octet-stream";
        QTest::newRow("unknown extension") << "data.kavoxyz" << "application/octet-stream";
    }

    void mimeTypes()
    {
        QFETCH(QString, name);
        QFETCH(QString, mimeType);
        QCOMPARE(mimeTypeForFileURL(QUrl::fromLocalFile(QStringLiteral("/nowhere/") + name)), mimeType);
    }

    void regularFiles()
    {
        QVERIFY(isNonEmptyRegularFile(QUrl::fromLocalFile(makeFile(QStringLiteral("a.txt"), "abc"))));
        QVERIFY(!isNonEmptyRegularFile(QUrl::fromLocalFile(makeFile(QStringLiteral("empty.txt"), QByteArray()))));
        QVERIFY(!isNonEmptyRegularFile(QUrl::fromLocalFile(m_dir.path())));
        QVERIFY(!isNonEmptyRegularFile(QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("missing.txt")))));
    }

    void emptyFilesAndFoldersAreNotAttached()
    {
        const QUrl kept = QUrl::fromLocalFile(makeFile(QStringLiteral("kept.txt"), "k"));
        const QUrl empty = QUrl::fromLocalFile(makeFile(QStringLiteral("zero.txt"), QByteArray()));
        const QUrl folder = QUrl::fromLocalFile(m_dir.path());
        const QUrl missing = QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("gone.txt")));
        QMimeData mime;
        mime.setUrls({empty, folder, kept, missing});
        QCOMPARE(pasteboardFileURLs(mime), QList<QUrl>{kept});

        // Only an empty file: nothing to attach, and no temporary image stands in for it, yet
        // the paste is still offered.
        QMimeData onlyEmpty;
        onlyEmpty.setUrls({empty});
        QVERIFY(pasteboardFileURLs(onlyEmpty).isEmpty());
        const int before = privateFileCount();
        QVERIFY(pasteboardImageFileURLs(onlyEmpty, composerPastePrefix).isEmpty());
        QCOMPARE(privateFileCount(), before);
        QVERIFY(pasteboardHasAttachableContent(onlyEmpty));
    }

    void tempFileIsPrivateAndNamed()
    {
        const std::optional<QUrl> written = writePasteboardTempFile("bytes", QStringLiteral("pasted"), QStringLiteral("kavo_quick_paste"));
        QVERIFY(written);
        const QString path = written->toLocalFile();
        const QString name = QFileInfo(path).fileName();
        QVERIFY2(QRegularExpression(QStringLiteral("^kavo_quick_paste_[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.bin$")).match(name).hasMatch(),
                 qPrintable(name));
        QVERIFY(PrivateTemp::isInside(path));
        QCOMPARE(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("bytes"));
        QFile::remove(path);
    }

    void filesWinOverImages()
    {
        const QList<QUrl> files{QUrl::fromLocalFile(makeFile(QStringLiteral("one.txt"), "1")),
                                QUrl::fromLocalFile(makeFile(QStringLiteral("two.txt"), "2"))};
        QMimeData mime;
        mime.setUrls(files);
        mime.setData(QStringLiteral("image/png"), "png");
        const int before = privateFileCount();
        QCOMPARE(pasteboardImageFileURLs(mime, composerPastePrefix), files);
        QCOMPARE(privateFileCount(), before);

        QMimeData image;
        image.setData(QStringLiteral("image/gif"), "gif-bytes");
        const QList<QUrl> saved = pasteboardImageFileURLs(image, composerPastePrefix);
        QCOMPARE(saved.size(), 1);
        QVERIFY(saved.first().toLocalFile().endsWith(QStringLiteral(".gif")));
        QCOMPARE(privateFileCount(), before + 1);
        QVERIFY(ComposerTemporaryFiles::shared().release(saved.first()));
    }
};

KAVO_TEST(TestPasteboardAttachments)
#include "TestPasteboardAttachments.moc"

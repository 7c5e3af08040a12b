#include "KnowledgeStandinFixture.h"
#include "knowledge/KnowledgeOriginalLoader.h"
#include "platform/PdfPlugin.h"
#include "platform/Sha256HexDigits.h"
#include "support/TestRegistry.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTest>
#include <QThread>

// The original-file loader and its cache: extensions and kinds, digest naming, pruning, and
// loads against the stand-in (cached copies, 404, changed files, stale loads).
class TestKnowledgeOriginalLoader : public QObject
{
    Q_OBJECT
private:
    KnowledgeStandinFixture m_standin;

    static QByteArray pdfBytes(int pages)
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        QPainter painter(&writer);
        for (int page = 0; page < pages; ++page) {
            if (page > 0)
                writer.newPage();
            painter.drawText(200, 200, QStringLiteral("Page %1").arg(page + 1));
        }
        painter.end();
        return buffer.data();
    }
    static QByteArray pngBytes()
    {
        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return buffer.data();
    }
    static QString sha256(const QByteArray& bytes)
    {
        return sha256HexDigits(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256)).join(QString());
    }
    QString seedOriginal(const QString& doc, const QByteArray& bytes, const QString& type)
    {
        const QByteArray body = "{'base64':'" + bytes.toBase64() + "','content_type':'" + type.toLatin1() + "'}";
        const QJsonValue reply = m_standin.call("test/knowledge/corpora/shelf/documents/" + doc + "/original", "POST", body);
        return reply.toObject().value("sha256").toString();
    }
    static void load(KnowledgeOriginalLoader& loader, BackendEndpoint* backend, const QString& slug, const QString& doc,
                     const QString& digest)
    {
        QVERIFY(KnowledgeStandinFixture::run([&](CancelToken token) {
            return loader.load(token, backend, slug, doc, digest);
        }));
    }
    static int cachedFileCount() { return int(QDir(KnowledgeOriginalLoader::cacheFolder()).entryList(QDir::Files).size()); }

private slots:
    void initTestCase() { QVERIFY2(m_standin.start(), qPrintable(m_standin.backend().standardError())); }
    void init()
    {
        QVERIFY(m_standin.reset());
        QDir(KnowledgeOriginalLoader::cacheFolder()).removeRecursively();
        QVERIFY(m_standin.seedFolder("{'slug':'shelf','label':'Shelf'}"));
        QVERIFY(m_standin.seedDocuments("shelf", "[{'id':'p1','filename':'a.pdf','text':'x'},"
                                                 "{'id':'i1','filename':'b.png','text':'y'},"
                                                 "{'id':'f1','filename':'c.bin','text':'z'}]"));
    }

    void fileExtensions_data()
    {
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QString>("extension");
        QTest::newRow("pdf with charset") << "Application/PDF; charset=utf-8" << "pdf";
        QTest::newRow("image/jpg is not jpeg") << "image/jpg" << "bin";
        QTest::newRow("macro workbook") << "application/vnd.ms-excel.sheet.macroEnabled.12" << "xls";
        QTest::newRow("docx") << "application/vnd.openxmlformats-officedocument.wordprocessingml.document" << "docx";
        QTest::newRow("msword") << "application/msword" << "doc";
        QTest::newRow("odt") << "application/vnd.oasis.opendocument.text" << "odt";
        QTest::newRow("text rtf") << "text/rtf" << "rtf";
        QTest::newRow("xlsx") << "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet" << "xlsx";
        QTest::newRow("ods") << "application/vnd.oasis.opendocument.spreadsheet" << "ods";
        QTest::newRow("pptx") << "application/vnd.openxmlformats-officedocument.presentationml.presentation" << "pptx";
        QTest::newRow("epub") << "application/epub+zip" << "epub";
        QTest::newRow("png") << "image/png" << "png";
        QTest::newRow("jpeg") << "image/jpeg" << "jpg";
        QTest::newRow("webp") << "image/webp" << "webp";
        QTest::newRow("tiff") << "image/tiff" << "tiff";
        QTest::newRow("heic") << "image/heic" << "heic";
        QTest::newRow("empty") << "" << "bin";
    }
    void fileExtensions()
    {
        QFETCH(QString, contentType);
        QFETCH(QString, extension);
        QCOMPARE(KnowledgeOriginalLoader::fileExtension(contentType, QStringLiteral("bin")), extension);
    }

    void kinds()
    {
        using namespace KnowledgeOriginalKinds;
        for (const char* image : {"png", "JPG", "jpeg", "webp", "tif", "tiff", "heic"})
            QCOMPARE(forFileExtension(QString::fromLatin1(image)), KnowledgeOriginalKind::image);
        QCOMPARE(forFileExtension(QStringLiteral("PDF")), KnowledgeOriginalKind::pdf);
        QCOMPARE(forFileExtension(QStringLiteral("docx")), KnowledgeOriginalKind::file);
        QCOMPARE(forFileExtension(QString()), KnowledgeOriginalKind::file);
        QCOMPARE(KnowledgeOriginalFailures::message(KnowledgeOriginalFailure::locked), QStringLiteral("This PDF is password-protected."));
        QCOMPARE(KnowledgeOriginalFailures::message(KnowledgeOriginalFailure::none), QString());
    }

    void cacheNaming_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("byDigest");
        const QString digest = sha256("content");
        QTest::newRow("digest") << digest << true;
        QTest::newRow("padded upper case") << "  " + digest.toUpper() + "\n" << true;
        QTest::newRow("63 characters") << digest.left(63) << false;
        QTest::newRow("65 characters") << digest + "a" << false;
        QTest::newRow("64 characters, not hex") << QString(64, u'z') << false;
        QTest::newRow("path-like") << "../../" + digest.left(58) << false;
        QTest::newRow("empty") << QString() << false;
    }
    void cacheNaming()
    {
        QFETCH(QString, name);
        QFETCH(bool, byDigest);
        const QUrl first = KnowledgeOriginalLoader::writeCachedOriginal("content", name, QStringLiteral("pdf"));
        const QUrl second = KnowledgeOriginalLoader::writeCachedOriginal("content", name, QStringLiteral("pdf"));
        QCOMPARE(QFileInfo(first.toLocalFile()).absolutePath(), QFileInfo(KnowledgeOriginalLoader::cacheFolder()).absoluteFilePath());
        QVERIFY(QFile::exists(first.toLocalFile()));
        if (byDigest) {
            QCOMPARE(first, second);
            QCOMPARE(QFileInfo(first.toLocalFile()).fileName(), sha256("content") + ".pdf");
            QCOMPARE(KnowledgeOriginalLoader::cachedOriginalURL(name), std::optional<QUrl>(first));
        } else {
            QVERIFY(first != second);
            QCOMPARE(cachedFileCount(), 2);
            QCOMPARE(KnowledgeOriginalLoader::cachedOriginalURL(name), std::nullopt);
        }
        // A strange extension never reaches the file name.
        const QUrl odd = KnowledgeOriginalLoader::writeCachedOriginal("x", QString(), QStringLiteral("../sh"));
        QVERIFY(odd.toLocalFile().endsWith(QStringLiteral(".bin")));
    }

    void pruningKeepsTheNewestSix()
    {
        const QString folder = KnowledgeOriginalLoader::cacheFolder();
        QDir().mkpath(folder);
        const QDateTime base = QDateTime::currentDateTime().addDays(-1);
        const auto writeDated = [&folder](const QString& name, const QDateTime& modified) {
            QFile file(folder + u'/' + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("x");
            // Written out first, so closing does not stamp the file again.
            QVERIFY(file.flush());
            QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
        };
        for (int i = 0; i < 8; ++i)
            writeDated(QStringLiteral("old%1.bin").arg(i), base.addSecs(3600 + i * 60));
        // The file to keep is older than all the others.
        writeDated(QStringLiteral("kept.bin"), base);
        KnowledgeOriginalLoader::pruneCache(folder, QUrl::fromLocalFile(folder + QStringLiteral("/kept.bin")));
        const QStringList left = QDir(folder).entryList(QDir::Files);
        QCOMPARE(left.size(), 7);
        QVERIFY(left.contains(QStringLiteral("kept.bin")));
        QVERIFY(!left.contains(QStringLiteral("old0.bin")));
        QVERIFY(!left.contains(QStringLiteral("old1.bin")));
        QVERIFY(left.contains(QStringLiteral("old2.bin")));

        // A write prunes too: the newest six stay, the written file among them.
        const QUrl written = KnowledgeOriginalLoader::writeCachedOriginal("new", QString(), QStringLiteral("bin"));
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 6);
        QVERIFY(QFile::exists(written.toLocalFile()));
    }

    void loadsAPdfAndThenUsesTheCache()
    {
        const QByteArray pdf = pdfBytes(3);
        const QString digest = seedOriginal("p1", pdf, "application/pdf");
        QCOMPARE(digest, sha256(pdf));
        KnowledgeOriginalLoader loader;
        load(loader, m_standin.endpoint(), "shelf", "p1", digest);
        QCOMPARE(loader.kind(), KnowledgeOriginalKind::pdf);
        QCOMPARE(loader.failure(), KnowledgeOriginalFailure::none);
        QVERIFY(loader.pdfDocument());
        QCOMPARE(loader.pdfDocument()->pageCount(), 3);
        QCOMPARE(loader.etag(), digest);
        QVERIFY(!loader.isLoading());
        QVERIFY(KnowledgeOriginalLoader::cachedOriginalURL(digest));

        // Opened from the cache: no request, so no entity tag.
        KnowledgeOriginalLoader again;
        load(again, m_standin.endpoint(), "shelf", "p1", digest);
        QCOMPARE(again.kind(), KnowledgeOriginalKind::pdf);
        QCOMPARE(again.etag(), QString());
        QCOMPARE(again.previewURL(), KnowledgeOriginalLoader::cachedOriginalURL(digest));
    }

    void unreadableCachedCopyIsFetchedAgain()
    {
        const QByteArray png = pngBytes();
        const QString digest = seedOriginal("i1", png, "image/png");
        KnowledgeOriginalLoader::writeCachedOriginal("not an image", digest, QStringLiteral("png"));
        KnowledgeOriginalLoader loader;
        load(loader, m_standin.endpoint(), "shelf", "i1", digest);
        QCOMPARE(loader.kind(), KnowledgeOriginalKind::image);
        QCOMPARE(loader.failure(), KnowledgeOriginalFailure::none);
        QCOMPARE(loader.image().size(), QSize(8, 6));
        QCOMPARE(loader.etag(), digest);
        QFile cached(KnowledgeOriginalLoader::cachedOriginalURL(digest)->toLocalFile());
        QVERIFY(cached.open(QIODevice::ReadOnly));
        QCOMPARE(cached.readAll(), png);
    }

    void aChangedDownloadIsShownButNotCachedUnderTheDigest()
    {
        const QByteArray png = pngBytes();
        seedOriginal("i1", png, "image/png");
        const QString catalogDigest = sha256("what the catalog read");
        KnowledgeOriginalLoader loader;
        load(loader, m_standin.endpoint(), "shelf", "i1", catalogDigest);
        QCOMPARE(loader.kind(), KnowledgeOriginalKind::image);
        QCOMPARE(loader.failure(), KnowledgeOriginalFailure::changed);
        QVERIFY(!loader.image().isNull());
        QCOMPARE(KnowledgeOriginalLoader::cachedOriginalURL(catalogDigest), std::nullopt);
        QCOMPARE(KnowledgeOriginalLoader::cachedOriginalURL(sha256(png)), std::nullopt);
        QCOMPARE(cachedFileCount(), 1);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("slug");
        QTest::addColumn<QString>("doc");
        QTest::addColumn<bool>("backend");
        QTest::addColumn<int>("failure");
        QTest::newRow("no original stored") << "shelf" << "f1" << true << int(KnowledgeOriginalFailure::missing);
        QTest::newRow("empty source") << "shelf" << " " << true << int(KnowledgeOriginalFailure::missing);
        QTest::newRow("empty folder") << "" << "p1" << true << int(KnowledgeOriginalFailure::missing);
        QTest::newRow("no backend") << "shelf" << "p1" << false << int(KnowledgeOriginalFailure::unreadable);
        QTest::newRow("id with a slash") << "shelf" << "../p1" << true << int(KnowledgeOriginalFailure::missing);
    }
    void failures()
    {
        QFETCH(QString, slug);
        QFETCH(QString, doc);
        QFETCH(bool, backend);
        QFETCH(int, failure);
        KnowledgeOriginalLoader loader;
        load(loader, backend ? m_standin.endpoint() : nullptr, slug, doc, QString());
        QCOMPARE(int(loader.failure()), failure);
        QVERIFY(!loader.isLoading());
    }

    void storedDownloads()
    {
        KnowledgeOriginalLoader loader;
        const auto store = [&loader](const QByteArray& bytes, int status, const QByteArray& etag,
                                     const QByteArray& type, quint64 request) {
            return KnowledgeStandinFixture::run([&](CancelToken token) {
                return loader.storeDownload(token, bytes, status, etag, type, QString(), request);
            });
        };
        loader.prepare(5);
        QVERIFY(store("plain bytes", 200, "W/\"abc\"", QByteArray(), 5));
        QCOMPARE(loader.etag(), QStringLiteral("W/\"abc"));
        QCOMPARE(loader.kind(), KnowledgeOriginalKind::file);
        QVERIFY(loader.previewURL()->toLocalFile().endsWith(QStringLiteral(".bin")));
        QVERIFY(QFileInfo::exists(loader.previewURL()->toLocalFile()));
        QCOMPARE(loader.failure(), KnowledgeOriginalFailure::none);
        loader.prepare(6);
        QVERIFY(store(QByteArray(), 200, "\"x\"", "application/pdf", 6));
        QCOMPARE(loader.failure(), KnowledgeOriginalFailure::unreadable);
        loader.prepare(7);
        QVERIFY(store("err", 500, QByteArray(), QByteArray(), 7));
        QCOMPARE(loader.failure(), KnowledgeOriginalFailure::unreadable);
        // A stale request writes nothing.
        loader.prepare(8);
        QVERIFY(store("late", 200, "\"late\"", QByteArray(), 7));
        QCOMPARE(loader.etag(), QString());
        QCOMPARE(loader.kind(), KnowledgeOriginalKind::none);
    }

    void resetDuringALoadWinsOverItsReply()
    {
        seedOriginal("p1", pdfBytes(1), "application/pdf");
        KnowledgeOriginalLoader loader;
        OwnedTask task;
        task.start([&loader, this](CancelToken token) {
            return loader.load(token, m_standin.endpoint(), QStringLiteral("shelf"), QStringLiteral("p1"), QString());
        });
        QVERIFY(loader.isLoading());
        loader.reset();
        QVERIFY(!loader.isLoading());
        QTRY_VERIFY(!task.isRunning());
        QVERIFY(!loader.isLoading());
        QCOMPARE(loader.kind(), KnowledgeOriginalKind::none);
        QVERIFY(!loader.pdfDocument());
    }
};

KAVO_TEST(TestKnowledgeOriginalLoader)
#include "TestKnowledgeOriginalLoader.moc"

#include "app/BundledLegalDocuments.h"
#include "support/TestRegistry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using Document = BundledLegalDocuments::Document;

namespace {
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}
} // namespace

class TestBundledLegalDocuments : public QObject
{
    Q_OBJECT
private slots:
    void cases_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("title");
        QTest::newRow("eula") << 0 << "EULA" << "md" << "License Agreement…" << "License Agreement";
        QTest::newRow("notices") << 1 << "THIRD_PARTY_NOTICES" << "md" << "Open Source Acknowledgements…"
                                 << "Open Source Acknowledgements";
        QTest::newRow("licenses") << 2 << "OPEN_SOURCE_LICENSES" << "txt" << "Open Source License Texts…"
                                  << "Open Source License Texts";
    }

    void cases()
    {
        QFETCH(int, index);
        QFETCH(QString, raw);
        QFETCH(QString, extension);
        QFETCH(QString, button);
        QFETCH(QString, title);
        const Document document = BundledLegalDocuments::allCases().at(index);
        QCOMPARE(BundledLegalDocuments::rawValue(document), raw);
        QCOMPARE(BundledLegalDocuments::id(document), raw);
        QCOMPARE(BundledLegalDocuments::resourceExtension(document), extension);
        QCOMPARE(BundledLegalDocuments::buttonTitle(document), button);
        QCOMPARE(BundledLegalDocuments::title(document), title);
        QCOMPARE(BundledLegalDocuments::fromRawValue(raw), std::optional(document));
    }

    void onlyExactRawValuesBuildADocument()
    {
        QVERIFY(!BundledLegalDocuments::fromRawValue("eula"));
        QVERIFY(!BundledLegalDocuments::fromRawValue("EULA.md"));
        QVERIFY(!BundledLegalDocuments::fromRawValue(""));
    }

    void bundledDocumentsLoadFromResources()
    {
        for (Document document : BundledLegalDocuments::allCases()) {
            const auto text = BundledLegalDocuments::contents(document);
            QVERIFY2(text && !text->trimmed().isEmpty(), qPrintable(BundledLegalDocuments::rawValue(document)));
        }
        const QString eula = *BundledLegalDocuments::contents(Document::Eula);
        QVERIFY(eula.contains("\"as is\""));
        const QString notices = *BundledLegalDocuments::contents(Document::ThirdPartyNotices);
        // Every library the program links, with its license.
        for (const char* name : {"Qt 6", "LGPLv3", "QCoro", "MIT", "QtKeychain", "BSD 2-Clause", "BSD 3-Clause", "GPLv2", "SQLite",
                                 "public domain", "Python", "PSF", "Qt WebEngine", "libical", "Mozilla Public License 2.0",
                                 "Tesseract", "Apache License 2.0", "Leptonica", "PocketSphinx", "ICU", "Unicode License",
                                 "GLib", "kissfft", "libxcb", "Linux-PAM", "GStreamer"})
            QVERIFY2(notices.contains(QLatin1String(name)), name);
        const QString texts = *BundledLegalDocuments::contents(Document::OpenSourceLicenses);
        for (const char* name : {"libical", "Tesseract", "Leptonica", "PocketSphinx", "ICU", "GLib", "kissfft", "libxcb",
                                 "Linux-PAM", "GStreamer"})
            QVERIFY2(texts.contains(QLatin1String(name)), name);
    }

    void missingOrWronglyNamedResourcesGiveNothing()
    {
        QTemporaryDir dir;
        QVERIFY(!BundledLegalDocuments::contents(Document::Eula, dir.path()));
        // The licence texts are looked up with "txt" only.
        writeFile(dir.filePath("OPEN_SOURCE_LICENSES.md"), "texts");
        QVERIFY(!BundledLegalDocuments::contents(Document::OpenSourceLicenses, dir.path()));
        writeFile(dir.filePath("OPEN_SOURCE_LICENSES.txt"), "texts ✓");
        QCOMPARE(BundledLegalDocuments::contents(Document::OpenSourceLicenses, dir.path()),
                 std::optional<QString>(QStringLiteral("texts ✓")));
    }

    void invalidUtf8GivesNothingAndEachCallRereads()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("EULA.md"), QByteArray("bad \xff\xfe bytes"));
        QVERIFY(!BundledLegalDocuments::contents(Document::Eula, dir.path()));
        writeFile(dir.filePath("EULA.md"), "fixed");
        QCOMPARE(BundledLegalDocuments::contents(Document::Eula, dir.path()), std::optional<QString>("fixed"));
        writeFile(dir.filePath("EULA.md"), "");
        QCOMPARE(BundledLegalDocuments::contents(Document::Eula, dir.path()), std::optional<QString>(""));
    }
};

KAVO_TEST(TestBundledLegalDocuments)
#include "TestBundledLegalDocuments.moc"

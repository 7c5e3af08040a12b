#include "chat/composer/ComposerPasteboard.h"
#include "chat/composer/ComposerPasteboardAction.h"
#include "chat/composer/ComposerTemporaryFiles.h"
#include "chat/composer/PasteboardLinkSources.h"
#include "platform/PrivateTemp.h"
#include "support/TestImages.h"
#include "support/TestRegistry.h"
#include "text/LinkExtraction.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using PasteKind = ComposerPasteboardAction::Kind;
Q_DECLARE_METATYPE(PasteKind)

namespace {

QStringList pastedFiles()
{
    return QDir(PrivateTemp::directory()).entryList({QStringLiteral("kavo_paste_*")}, QDir::Files);
}

} // namespace

class TestComposerPasteboard : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<QTemporaryDir> m_homeFileDir;
    QString m_webloc;
    // Placeholders of the rows for real, non-empty files (pasted file lists name only those).
    QMap<QString, QString> m_files;

    QString file(const QString& placeholder) const { return m_files.value(placeholder); }

    std::unique_ptr<QMimeData> makeMime(const QStringList& uris, const QString& text, const QString& html, bool image)
    {
        auto mime = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (QString uri : uris) {
            uri.replace(QStringLiteral("%WEBLOC%"), m_webloc);
            for (auto it = m_files.cbegin(); it != m_files.cend(); ++it)
                uri.replace(it.key(), it.value());
            urls.append(uri.startsWith('/') ? QUrl::fromLocalFile(uri) : QUrl(uri));
        }
        if (!urls.isEmpty())
            mime->setUrls(urls);
        if (!text.isNull())
            mime->setText(text);
        if (!html.isEmpty())
            mime->setHtml(html);
        if (image)
            mime->setData(QStringLiteral("image/png"), pngBytes(QSize(4, 4), Qt::red));
        return mime;
    }

    void addDecisionColumns()
    {
        QTest::addColumn<QStringList>("uris");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("html");
        QTest::addColumn<bool>("image");
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<PasteKind>("kind");
        QTest::addColumn<QString>("link");
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("filesLeft");
    }

    void checkDecision(bool paste)
    {
        QFETCH(QStringList, uris);
        QFETCH(QString, text);
        QFETCH(QString, html);
        QFETCH(bool, image);
        QFETCH(bool, blocked);
        QFETCH(PasteKind, kind);
        QFETCH(QString, link);
        QFETCH(int, files);
        QFETCH(int, filesLeft);
        const auto mime = makeMime(uris, text, html, image);
        const QStringList before = pastedFiles();
        const ComposerPasteboardAction action = paste ? ComposerPasteboardAction::decidePaste(*mime, blocked)
                                                      : ComposerPasteboardAction::decideDrop(*mime, blocked);
        QCOMPARE(action.kind, kind);
        QCOMPARE(action.link.toString(QUrl::FullyEncoded), link);
        QCOMPARE(action.files.size(), files);
        // One saved image at most, and none left behind unless attached.
        QCOMPARE(pastedFiles().size() - before.size(), filesLeft);
        for (const QUrl& file : action.files)
            ComposerTemporaryFiles::shared().release(file);
    }

private slots:
    void initTestCase()
    {
        m_webloc = m_dir.filePath(QStringLiteral("Story.webloc"));
        QFile file(m_webloc);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>URL</key>"
                   "<string>https://w.example/story</string></dict></plist>");
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("TemporaryItems")));
        const QMap<QString, QString> names{{"%A%", "a.pdf"},
                                           {"%B%", "b.txt"},
                                           {"%TMPHTML%", "TemporaryItems/story.html"},
                                           {"%TMPPIC%", "TemporaryItems/pic.png"}};
        for (auto it = names.cbegin(); it != names.cend(); ++it) {
            const QString path = m_dir.filePath(it.value());
            QFile made(path);
            QVERIFY(made.open(QIODevice::WriteOnly));
            made.write("content");
            m_files.insert(it.key(), path);
        }
        // A file of the user's own, in no folder taken for a temporary copy: in the test's home,
        // unless that lies in one itself (a home under /tmp/), then in the system's lasting
        // temporary folder, which is none of those.
        for (const QString& folder : {QDir::homePath(), QStringLiteral("/var/tmp")}) {
            auto home = std::make_unique<QTemporaryDir>(folder + QStringLiteral("/kavo-home-file-XXXXXX"));
            const QString path = home->filePath(QStringLiteral("report.pdf"));
            if (!home->isValid() || isTemporaryLinkCopyPath(path))
                continue;
            QFile made(path);
            QVERIFY(made.open(QIODevice::WriteOnly));
            made.write("content");
            m_files.insert(QStringLiteral("%HOMEFILE%"), path);
            m_homeFileDir = std::move(home);
            break;
        }
    }

    void pasteDecisions_data()
    {
        addDecisionColumns();
        const QString none;
        QTest::newRow("link text") << QStringList() << "https://p.example/a" << none << false << false
                                   << PasteKind::insertOrCaptureLink << "https://p.example/a" << 0 << 0;
        QTest::newRow("image data") << QStringList() << QString() << none << true << false << PasteKind::attachFiles
                                    << QString() << 1 << 1;
        QTest::newRow("image with image link") << QStringList{"https://p.example/pic.png"} << QString() << none << true
                                               << false << PasteKind::attachFiles << QString() << 1 << 1;
        QTest::newRow("image with image link, blocked")
            << QStringList{"https://p.example/pic.png"} << QString() << none << true << true << PasteKind::insertLink
            << "https://p.example/pic.png" << 0 << 0;
        QTest::newRow("image with page link") << QStringList{"https://p.example/page"} << QString() << none << true
                                              << false << PasteKind::insertOrCaptureLink << "https://p.example/page" << 0
                                              << 0;
        QTest::newRow("files with text") << QStringList{"%A%"} << "notes" << none << false << false
                                         << PasteKind::ordinary << QString() << 0 << 0;
        QTest::newRow("files alone") << QStringList{"%A%", "%B%"} << QString() << none << false
                                     << false << PasteKind::attachFiles << QString() << 2 << 0;
        QTest::newRow("webloc file") << QStringList{"%WEBLOC%"} << QString() << none << false << false
                                     << PasteKind::insertOrCaptureLink << "https://w.example/story" << 0 << 0;
        QTest::newRow("prose with its link") << QStringList{"https://p.example/a"} << "have a look at https://p.example/a"
                                             << none << false << false << PasteKind::ordinary << QString() << 0 << 0;
        QTest::newRow("html title") << QStringList() << "Example Page" << "<a href=\"https://h.example/\">Example Page</a>"
                                    << false << false << PasteKind::insertOrCaptureLink << "https://h.example/" << 0 << 0;
        QTest::newRow("plain text") << QStringList() << "hello there" << none << false << false << PasteKind::ordinary
                                    << QString() << 0 << 0;
        QTest::newRow("image with text") << QStringList() << "caption" << none << true << false << PasteKind::ordinary
                                         << QString() << 0 << 0;
        QTest::newRow("nothing") << QStringList() << QString() << none << false << false << PasteKind::ordinary << QString()
                                 << 0 << 0;
    }
    void pasteDecisions()
    {
        checkDecision(true);
    }

    void dropDecisions_data()
    {
        addDecisionColumns();
        const QString none;
        QTest::newRow("page with temporary copy")
            << QStringList{"%TMPHTML%", "https://p.example/story"} << QString() << none << false
            << false << PasteKind::captureLink << "https://p.example/story" << 0 << 0;
        QTest::newRow("video link") << QStringList{"https://www.youtube.com/watch?v=x"} << QString() << none << false
                                    << false << PasteKind::captureLink << "https://www.youtube.com/watch?v=x" << 0 << 0;
        QTest::newRow("home file with link") << QStringList{"%HOMEFILE%", "https://p.example/story"}
                                             << QString() << none << false << false << PasteKind::attachFiles << QString()
                                             << 1 << 0;
        QTest::newRow("temporary image copy, blocked")
            << QStringList{"%TMPPIC%", "https://p.example/pic.png"} << QString() << none << false << true
            << PasteKind::insertLink << "https://p.example/pic.png" << 0 << 0;
        QTest::newRow("temporary image copy") << QStringList{"%TMPPIC%", "https://p.example/pic.png"} << QString()
                                              << none << false << false << PasteKind::attachFiles << QString() << 1 << 0;
        QTest::newRow("single webloc") << QStringList{"%WEBLOC%"} << QString() << none << false << false
                                       << PasteKind::captureLink << "https://w.example/story" << 0 << 0;
        QTest::newRow("image data") << QStringList() << QString() << none << true << false << PasteKind::attachFiles
                                    << QString() << 1 << 1;
        QTest::newRow("image with page link") << QStringList{"https://p.example/page"} << QString() << none << true
                                              << false << PasteKind::captureLink << "https://p.example/page" << 0 << 0;
        QTest::newRow("plain text") << QStringList() << "just words" << none << false << false << PasteKind::ordinary
                                    << QString() << 0 << 0;
    }
    void dropDecisions()
    {
        if (QTest::currentDataTag() == QLatin1String("home file with link") && !m_homeFileDir)
            QSKIP("no folder outside the temporary ones to write in");
        checkDecision(false);
    }

    void dropAcceptance()
    {
        QVERIFY(ComposerPasteboardAction::acceptsDrop(*makeMime({"%A%"}, QString(), QString(), false)));
        QVERIFY(ComposerPasteboardAction::acceptsDrop(*makeMime({}, QString(), QString(), true)));
        QVERIFY(ComposerPasteboardAction::acceptsDrop(*makeMime({}, "https://p.example/", QString(), false)));
        QVERIFY(!ComposerPasteboardAction::acceptsDrop(*makeMime({}, "words", QString(), false)));
        QVERIFY(pastedFiles().isEmpty()); // accepting never writes
    }

    void linkSourcesReadEveryFlavour()
    {
        auto mime = makeMime({"https://a.example/", "/home/u/file.txt"}, "Title", "<a href='https://h.example/'>t</a>",
                             false);
        const QString moz = QStringLiteral("https://m.example/\nTitle");
        mime->setData(QStringLiteral("text/x-moz-url"),
                      QByteArray(reinterpret_cast<const char*>(moz.utf16()), moz.size() * 2));
        mime->setData(QStringLiteral("text/rtf"), QByteArray("{\\field{\\*\\fldinst HYPERLINK \"https://r.example/\"}}"));
        const PasteboardLinkSources sources = pasteboardLinkSources(*mime);
        QCOMPARE(sources.plainText, std::optional<QString>(QStringLiteral("Title")));
        QCOMPARE(sources.primaryCandidates, (QStringList{"https://a.example/", "https://m.example/"}));
        QCOMPARE(sources.secondaryCandidates, (QStringList{"https://h.example/", "https://r.example/"}));
        QCOMPARE(firstWebLinkOnPasteboard(*mime), std::optional<QUrl>(QUrl(QStringLiteral("https://a.example/"))));
    }

    void pastedImageIsPrivateAndReleasedOnlyWhenOurs()
    {
        const auto mime = makeMime({}, QString(), QString(), true);
        const QList<QUrl> saved = pasteboardImageFileURLs(*mime, composerPastePrefix);
        QCOMPARE(saved.size(), 1);
        const QString path = saved.first().toLocalFile();
        QVERIFY(PrivateTemp::isInside(path));
        QVERIFY(QFileInfo(path).fileName().startsWith(QStringLiteral("kavo_paste_")));
        QVERIFY(path.endsWith(QStringLiteral(".png")));
        QCOMPARE(QFile::permissions(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                                               | QFileDevice::WriteUser);
        QCOMPARE(QFile(path).size(), pngBytes(QSize(4, 4), Qt::red).size());

        // A file named like ours that this process did not write is never removed.
        const QString foreign = PrivateTemp::directory() + QStringLiteral("/kavo_paste_FOREIGN.png");
        QFile other(foreign);
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();
        QVERIFY(!ComposerTemporaryFiles::shared().release(QUrl::fromLocalFile(foreign)));
        QVERIFY(QFile::exists(foreign));
        QFile::remove(foreign);

        QVERIFY(ComposerTemporaryFiles::shared().isOwned(path));
        QVERIFY(ComposerTemporaryFiles::shared().release(saved.first()));
        QVERIFY(!QFile::exists(path));
        QVERIFY(!ComposerTemporaryFiles::shared().release(saved.first()));
    }

    void filesComeBackUnsaved()
    {
        const auto mime = makeMime({"%A%"}, QString(), QString(), true);
        QCOMPARE(pasteboardImageFileURLs(*mime, composerPastePrefix), QList<QUrl>{QUrl::fromLocalFile(file("%A%"))});
        QVERIFY(pastedFiles().isEmpty());
        QVERIFY(pasteboardHasAttachableContent(*mime));
        QVERIFY(!pasteboardHasAttachableContent(QMimeData()));
    }
};

KAVO_TEST(TestComposerPasteboard)
#include "TestComposerPasteboard.moc"

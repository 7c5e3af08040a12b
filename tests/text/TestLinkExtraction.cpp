#include "text/LinkExtraction.h"
#include "support/TestRegistry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString maybe(const std::optional<QUrl>& url)
{
    return url ? absoluteLinkString(*url) : QStringLiteral("<none>");
}

const QString none = QStringLiteral("<none>");

QString linkOfLength(int length)
{
    const QString head = QStringLiteral("https://example.com/");
    return head + QString(length - head.size(), QLatin1Char('a'));
}

} // namespace

class TestLinkExtraction : public QObject
{
    Q_OBJECT
private slots:
    void normalizedWebURLCases_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "https://example.com/a" << "https://example.com/a";
        QTest::newRow("angle brackets") << "<https://example.com/a>" << "https://example.com/a";
        QTest::newRow("typographic quotes") << QString(QChar(0x201C)) + "https://example.com/a" + QChar(0x201D)
                                            << "https://example.com/a";
        QTest::newRow("full stop") << "https://example.com/a." << "https://example.com/a";
        QTest::newRow("paren and comma") << "https://example.com/a)," << "https://example.com/a";
        QTest::newRow("wrapped sentence") << "(see https://example.com/a)" << none;
        QTest::newRow("balanced paren kept") << "https://en.example.org/wiki/Swift_(language)"
                                             << "https://en.example.org/wiki/Swift_(language)";
        QTest::newRow("zero-width space removed") << "https://exam" + QString(QChar(0x200B)) + "ple.com/a"
                                                  << "https://example.com/a";
        QTest::newRow("trim invisible and blank") << QString(QChar(0xFEFF)) + "  https://example.com/ \n"
                                                  << "https://example.com/";
        QTest::newRow("inner space") << "https://example.com/a b" << none;
        QTest::newRow("ftp") << "ftp://example.com/file" << none;
        QTest::newRow("mailto") << "mailto:someone@example.com" << none;
        QTest::newRow("bare domain") << "example.com" << none;
        QTest::newRow("no host") << "https://" << none;
        QTest::newRow("upper-case scheme kept") << "HTTPS://example.com/x" << "HTTPS://example.com/x";
        QTest::newRow("2048 characters") << linkOfLength(2048) << linkOfLength(2048);
        QTest::newRow("2049 characters") << linkOfLength(2049) << none;
        QTest::newRow("empty") << "" << none;
        QTest::newRow("spaced inside wrappers") << "( https://example.com/a )" << "https://example.com/a";
        QTest::newRow("spaced inside quotes and brackets") << "\" <https://example.com/a> \"" << "https://example.com/a";
        QTest::newRow("link then a word") << "https://example.com/a see" << none;
        QTest::newRow("long prose") << QStringLiteral("Words and more words.\n").repeated(100000) << none;
        QTest::newRow("long prose ending in a link")
            << QStringLiteral("Words and more words. ").repeated(100000) + "https://example.com/a" << none;
    }
    void normalizedWebURLCases()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        const auto url = normalizedWebURL(input);
        if (expected == none)
            QVERIFY2(!url, qPrintable(maybe(url)));
        else
            QCOMPARE(maybe(url), QUrl(expected).toString(QUrl::FullyEncoded));
    }

    void linksInHTML_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("expected");
        QTest::newRow("same link twice") << "<a href=\"https://a.example/x\">x</a> <a href='https://a.example/x'>y</a>"
                                         << "https://a.example/x";
        QTest::newRow("two links") << "<a href=\"https://a.example/x\">x</a><a href=\"https://b.example/\">y</a>"
                                   << none;
        QTest::newRow("entity") << "<a href=\"https://a.example/?p=1&amp;q=2\">x</a>" << "https://a.example/?p=1&q=2";
        QTest::newRow("unquoted only") << "<a href=https://a.example/u>x</a>" << "https://a.example/u";
        QTest::newRow("quoted wins over unquoted")
            << "<a href=https://a.example/u>x</a><a href=\"mailto:x@y.z\">m</a>" << none;
        QTest::newRow("invalid skipped") << "<a href=\"#top\">t</a><a href=\"https://a.example/\">x</a>"
                                         << "https://a.example/";
        QTest::newRow("empty") << "" << none;
    }
    void linksInHTML()
    {
        QFETCH(QString, html);
        QFETCH(QString, expected);
        QCOMPARE(maybe(uniqueLinkInHTML(html)), expected);
    }

    void ampersandBeforeLtStaysEncoded()
    {
        const auto url = uniqueLinkInHTML(QStringLiteral("<a href=\"https://a.example/?x=&amp;lt;y\">x</a>"));
        QVERIFY(url);
        QCOMPARE(url->query(QUrl::FullyDecoded), QStringLiteral("x=&lt;y"));
    }

    void linksInRTF()
    {
        QCOMPARE(maybe(uniqueLinkInRTF(QStringLiteral("{\\field{\\*\\fldinst{HYPERLINK \"https://r.example/a\"}}}"))),
                 QStringLiteral("https://r.example/a"));
        QCOMPARE(maybe(uniqueLinkInRTF(QStringLiteral("hyperlink 'https://r.example/b'"))),
                 QStringLiteral("https://r.example/b"));
        QCOMPARE(maybe(uniqueLinkInRTF(QStringLiteral("HYPERLINK \"https://r.example/a\" HYPERLINK 'https://o.example/'"))),
                 none);
    }

    void decodingPasteboardText()
    {
        const QString html = QStringLiteral("<a href=\"https://a.example/\">a</a>");
        QCOMPARE(decodedHTMLText(QStringLiteral("given"), html.toUtf8()), QStringLiteral("given"));
        QCOMPARE(decodedHTMLText(std::nullopt, html.toUtf8()), html);
        QByteArray le("\xFF\xFE", 2);
        le += QByteArray(reinterpret_cast<const char*>(html.utf16()), html.size() * 2);
        QCOMPARE(decodedHTMLText(std::nullopt, le), html);
        const QByteArray bareLE(reinterpret_cast<const char*>(html.utf16()), html.size() * 2);
        QCOMPARE(decodedHTMLText(std::nullopt, bareLE), html);
        QVERIFY(!decodedHTMLText(std::nullopt, QByteArray()));
        QVERIFY(!decodedHTMLText(QString(), std::nullopt));
        QCOMPARE(decodedRTFText(std::nullopt, QByteArray("{\\rtf1 caf\x8E}")).value_or(QString()).right(5),
                 QStringLiteral("caf") + QChar(0x00E9) + QLatin1Char('}'));
    }

    void shortcutFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("expected");
        QTest::newRow("url file") << "page.url" << QByteArray("[InternetShortcut]\r\nURL=https://s.example/a\r\n")
                                  << "https://s.example/a";
        QTest::newRow("lower key and spaces") << "page.URL" << QByteArray("[InternetShortcut]\nurl = https://s.example/b\n")
                                              << "https://s.example/b";
        QTest::newRow("first url line decides")
            << "bad.url" << QByteArray("[InternetShortcut]\nURL=not a link\nURL=https://s.example/c\n") << none;
        QTest::newRow("webloc")
            << "page.webloc"
            << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                          "\t<key>URL</key>\n\t<string>https://s.example/d</string>\n</dict>\n</plist>\n")
            << "https://s.example/d";
        QTest::newRow("webloc not a dictionary")
            << "list.webloc" << QByteArray("<plist version=\"1.0\"><array><string>https://s.example/</string></array></plist>")
            << none;
        QTest::newRow("other extension") << "page.txt" << QByteArray("URL=https://s.example/e") << none;
        QTest::newRow("empty file") << "empty.url" << QByteArray() << none;
    }
    void shortcutFiles()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, contents);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
        file.close();
        QCOMPARE(maybe(linkFromShortcutFile(QUrl::fromLocalFile(file.fileName()))), expected);
    }

    void preferredLinkChoice_data()
    {
        QTest::addColumn<QString>("plainText");
        QTest::addColumn<bool>("hasPlainText");
        QTest::addColumn<QStringList>("primary");
        QTest::addColumn<QStringList>("secondary");
        QTest::addColumn<QString>("expected");
        const QString link = QStringLiteral("https://p.example/a");
        QTest::newRow("plain link") << link << true << QStringList() << QStringList() << link;
        QTest::newRow("words then link, same primary")
            << "have a look at " + link << true << QStringList{link} << QStringList() << none;
        QTest::newRow("sentence with html link") << "This is a sentence with more words." << true << QStringList()
                                                 << QStringList{link} << none;
        QTest::newRow("page title with html link") << "Example Page Title" << true << QStringList()
                                                   << QStringList{link} << link;
        QTest::newRow("no text, html link") << "" << true << QStringList{"notalink"} << QStringList{link} << link;
        QTest::newRow("absent text, primary") << "" << false << QStringList{link} << QStringList() << link;
        QTest::newRow("short label, primary") << "Title" << true << QStringList{link} << QStringList() << link;
        QTest::newRow("nothing") << "hello" << true << QStringList() << QStringList() << none;
    }
    void preferredLinkChoice()
    {
        QFETCH(QString, plainText);
        QFETCH(bool, hasPlainText);
        QFETCH(QStringList, primary);
        QFETCH(QStringList, secondary);
        QFETCH(QString, expected);
        const std::optional<QString> plain = hasPlainText ? std::optional<QString>(plainText) : std::nullopt;
        QCOMPARE(maybe(preferredLink(plain, primary, secondary)), expected);
    }

    void proseAndLabels()
    {
        const QString words300 = QString(300, QLatin1Char('x'));
        QVERIFY(!looksLikeProse(words300));
        QVERIFY(looksLikeProse(words300 + QLatin1Char('x')));
        QVERIFY(looksLikeProse(QStringLiteral("two\nlines")));
        QVERIFY(looksLikeProse(QStringLiteral("see https://x.example/ here")));
        QVERIFY(!looksLikeProse(QStringLiteral("four words only here.")));
        QVERIFY(looksLikeProse(QStringLiteral("five words are here now.")));
        QVERIFY(!looksLikeProse(QStringLiteral("   ")));
        QVERIFY(looksLikeShortLabel(QStringLiteral("A short title")));
        QVERIFY(!looksLikeShortLabel(QString(161, QLatin1Char('y'))));
        QVERIFY(!looksLikeShortLabel(QStringLiteral("a b c d e f g h i j k l m n o p q r s t u")));
        QVERIFY(!containsEmbeddedLink(QStringLiteral("https://x.example/")));
        QVERIFY(containsEmbeddedLink(QStringLiteral("go to HTTPS://x.example/ now")));
        QVERIFY(shouldTurnPasteIntoLinkPrompt(QStringLiteral(" \n"), QStringLiteral("https://x.example/")));
        QVERIFY(!shouldTurnPasteIntoLinkPrompt(QStringLiteral("typed"), QStringLiteral("https://x.example/")));
    }

    void promptTexts_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("prompt");
        QTest::newRow("video") << "https://www.youtube.com/watch?v=abc"
                               << "Download this video: https://www.youtube.com/watch?v=abc";
        QTest::newRow("short video link") << "https://youtu.be/abc" << "Download this video: https://youtu.be/abc";
        QTest::newRow("vimeo player") << "https://player.vimeo.com/video/1"
                                      << "Download this video: https://player.vimeo.com/video/1";
        QTest::newRow("page") << "https://news.example/story" << "Save this page: https://news.example/story";
        QTest::newRow("credentials") << "https://user:secret@news.example/story"
                                     << "Save this page: https://news.example/story";
    }
    void promptTexts()
    {
        QFETCH(QString, link);
        QFETCH(QString, prompt);
        QCOMPARE(linkPromptText(QUrl(link)), prompt);
    }

    void videoHostsAreTwelve()
    {
        QCOMPARE(videoLinkHosts().size(), 12);
    }

    void temporaryCopiesAndImageLinks()
    {
        const auto page = std::optional<QUrl>(QUrl(QStringLiteral("https://p.example/story")));
        const auto image = std::optional<QUrl>(QUrl(QStringLiteral("https://p.example/pic.PNG")));
        QVERIFY(filesAreTemporaryLinkCopies({QStringLiteral("/private/tmp/story.html")}, page));
        QVERIFY(filesAreTemporaryLinkCopies({QStringLiteral("/home/u/.cache/TemporaryItems/x.html")}, page));
        QVERIFY(!filesAreTemporaryLinkCopies({QStringLiteral("/tmp/a.html"), QStringLiteral("/home/u/b.pdf")}, page));
        QVERIFY(!filesAreTemporaryLinkCopies({QStringLiteral("/tmp/pic.png")}, image));
        QVERIFY(!filesAreTemporaryLinkCopies({}, page));
        QVERIFY(!filesAreTemporaryLinkCopies({QStringLiteral("/tmp/a.html")}, std::nullopt));
        QVERIFY(isImageLink(true, image));
        QVERIFY(!isImageLink(false, image));
        QVERIFY(!isImageLink(true, page));
    }
};

KAVO_TEST(TestLinkExtraction)
#include "TestLinkExtraction.moc"

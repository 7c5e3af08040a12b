#include "text/LinkDetector.h"
#include "support/TestRegistry.h"

#include <QTest>

class TestLinkDetector : public QObject
{
    Q_OBJECT
private slots:
    void links_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("urls");
        QTest::newRow("scheme with full stop") << "see https://example.com/a." << QStringList{"https://example.com/a"};
        QTest::newRow("www") << "at www.example.org/path, then" << QStringList{"http://www.example.org/path"};
        QTest::newRow("bare host") << "go to example.com today" << QStringList{"http://example.com"};
        QTest::newRow("short link host") << "youtu.be/abcdefg" << QStringList{"http://youtu.be/abcdefg"};
        QTest::newRow("mail") << "write a.b@example.com." << QStringList{"mailto:a.b@example.com"};
        QTest::newRow("file names are not hosts") << "readme.md, install.sh and v1.2.3" << QStringList();
        QTest::newRow("path tail is not a host") << "/srv/data/site.com/index" << QStringList();
        QTest::newRow("balanced brackets kept") << "(https://x.com/a_(b))" << QStringList{"https://x.com/a_(b)"};
        QTest::newRow("markdown link") << "[t](https://youtu.be/abcde)" << QStringList{"https://youtu.be/abcde"};
        QTest::newRow("quoted") << "\"https://a.com/x\"" << QStringList{"https://a.com/x"};
        QTest::newRow("bold") << "**https://a.com/x**" << QStringList{"https://a.com/x"};
        QTest::newRow("two links") << "https://a.com and ftp://b.org/f" << QStringList{"https://a.com", "ftp://b.org/f"};
        QTest::newRow("no link") << "nothing here" << QStringList();
    }
    void links()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, urls);
        QStringList found;
        for (const DetectedLink& link : detectLinks(text))
            found.append(link.url.toString());
        QCOMPARE(found, urls);
    }

    void ranges()
    {
        const QString text = QStringLiteral("Watch (https://youtu.be/abcdefg).");
        const QList<DetectedLink> links = detectLinks(text);
        QCOMPARE(links.size(), 1);
        QCOMPARE(text.mid(links.first().start, links.first().length), QStringLiteral("https://youtu.be/abcdefg"));
        QCOMPARE(firstDetectedLink(text), std::optional<QUrl>(QUrl(QStringLiteral("https://youtu.be/abcdefg"))));
        QCOMPARE(firstDetectedLink(QStringLiteral("none")), std::optional<QUrl>());
    }
};

KAVO_TEST(TestLinkDetector)
#include "TestLinkDetector.moc"

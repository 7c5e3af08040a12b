#include "app/SseParser.h"
#include "support/TestRegistry.h"

#include <QTest>

class TestSseParser : public QObject
{
    Q_OBJECT
private slots:
    void events_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("one event") << QList<QByteArray>{"data: {\"a\":1}\n\n"} << QStringList{"{\"a\":1}"};
        QTest::newRow("CRLF") << QList<QByteArray>{"data: x\r\n\r\ndata: y\r\n\r\n"} << QStringList{"x", "y"};
        QTest::newRow("CRLF split between chunks") << QList<QByteArray>{"data: x\r", "\n\r", "\n"} << QStringList{"x"};
        QTest::newRow("bare CR") << QList<QByteArray>{"data: x\r\rdata: y\r\r"} << QStringList{"x", "y"};
        QTest::newRow("multi-line data") << QList<QByteArray>{"data: a\ndata: b\ndata:c\n\n"} << QStringList{"a\nb\nc"};
        QTest::newRow("comments and other fields") << QList<QByteArray>{": ping\nevent: chunk\nid: 4\ndata: z\n\n"} << QStringList{"z"};
        QTest::newRow("comment only") << QList<QByteArray>{": keep-alive\n\n"} << QStringList{};
        QTest::newRow("line split across chunks") << QList<QByteArray>{"da", "ta: par", "tial\n", "\n"} << QStringList{"partial"};
        QTest::newRow("unfinished event held back") << QList<QByteArray>{"data: open\n"} << QStringList{};
        // "é" is C3 A9 and "😀" F0 9F 98 80: each cut in the middle of its sequence.
        QTest::newRow("split UTF-8") << QList<QByteArray>{"data: caf\xC3", "\xA9 \xF0\x9F", "\x98\x80\n\n"}
                                     << QStringList{QString::fromUtf8("café 😀")};
        QTest::newRow("byte by byte") << QList<QByteArray>{"d", "a", "t", "a", ":", " ", "q", "\r", "\n", "\r", "\n"} << QStringList{"q"};
    }
    void events()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QStringList, events);
        SseParser parser;
        QStringList seen;
        for (const QByteArray& chunk : chunks)
            seen += parser.feedEvents(chunk);
        QCOMPARE(seen, events);
    }

    void linesKeepEveryLineAndHoldTheTail()
    {
        SseParser parser;
        QCOMPARE(parser.feedLines("data: 1\r"), QStringList{"data: 1"});
        QCOMPARE(parser.feedLines("\ndata: 2\n\nda"), (QStringList{"data: 2", ""}));
        QCOMPARE(parser.feedLines("ta: 3\n"), QStringList{"data: 3"});
    }

    void resetDropsPartialState()
    {
        SseParser parser;
        QVERIFY(parser.feedEvents("data: stale\ndata: caf\xC3").isEmpty());
        parser.reset();
        QCOMPARE(parser.feedEvents("data: fresh\n\n"), QStringList{"fresh"});
    }
};

KAVO_TEST(TestSseParser)
#include "TestSseParser.moc"

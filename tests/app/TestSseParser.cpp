#include "app/SseParser.h"
#include "support/TestRegistry.h"

#include <QStringDecoder>
#include <QTest>

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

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
        // A chunk ending inside a broken sequence must not swallow the line break after it.
        QTest::newRow("invalid UTF-8 before a chunk's line break")
            << QList<QByteArray>{"data: a\xE2\x82", "\n\ndata: b\n\n"} << QStringList{QString::fromUtf8("a\xE2\x82"), "b"};
        QTest::newRow("byte order mark at the start") << QList<QByteArray>{"\xEF\xBB", "\xBF" "data: x\n\n"} << QStringList{"x"};
        QTest::newRow("empty data line") << QList<QByteArray>{"data\n\ndata:\n\n"} << QStringList{"", ""};
        // Past the stream's start a U+FEFF is text, even first in a value.
        QTest::newRow("value starting with U+FEFF") << QList<QByteArray>{"\xEF\xBB\xBF" "data: \xEF\xBB\xBFhi\n\n"}
                                                    << QStringList{QStringLiteral("\uFEFFhi")};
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

    // Each line reads as a stateless UTF-8 decoder reads its bytes alone: a U+FEFF past the
    // stream's start is text, and each broken sequence is replaced where that decoder replaces it.
    void linesDecodeAsADecoderReadsThem_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("U+FEFF first") << QByteArray("\xEF\xBB\xBF" "data: x");
        QTest::newRow("U+FEFF first, then broken bytes") << QByteArray("\xEF\xBB\xBF\xC3 \xE2\x82");
        QTest::newRow("stray continuation bytes first") << QByteArray("\x80\xBF data: y");
        QTest::newRow("overlong forms") << QByteArray("data: \xC0\xAF \xE0\x80\xAF \xF0\x80\x80\xAF");
        QTest::newRow("encoded surrogates") << QByteArray("data: \xED\xA0\x80\xED\xBF\xBF");
        QTest::newRow("past U+10FFFF") << QByteArray("data: \xF4\x90\x80\x80 \xF5\xFF");
        QTest::newRow("cut sequence at the end") << QByteArray("data: \xF0\x9F\x98");
        QTest::newRow("sequences") << QByteArray("data: caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80");
        // Runs of ASCII of every length around the blocks it is read in, each followed by a
        // sequence, a broken one or a stray continuation byte.
        for (const int run : {15, 16, 17, 31, 32, 33, 63, 64, 65}) {
            const QByteArray ascii(run, 'a');
            QTest::addRow("%d ASCII bytes, a sequence", run) << ascii + "\xC3\xA9" + ascii + "\xF0\x9F\x98\x80" + ascii;
            QTest::addRow("%d ASCII bytes, broken bytes", run) << ascii + "\xE2\x82" + ascii + "\x80" + ascii + "\xF0\x9F";
        }
    }
    void linesDecodeAsADecoderReadsThem()
    {
        QFETCH(QByteArray, line);
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
        const QString expected = decoder.decode(line);
        // After a first line, so the stream's own byte order mark is behind.
        for (const qsizetype piece : {qsizetype(1), qsizetype(3), qsizetype(1024)}) {
            SseParser parser;
            const QByteArray stream = "first\n" + line + "\n" + line + "\r\n";
            QStringList seen;
            for (qsizetype at = 0; at < stream.size(); at += piece)
                seen += parser.feedLines(QByteArrayView(stream).sliced(at, std::min(piece, stream.size() - at)));
            QCOMPARE(seen, (QStringList{"first", expected, expected}));
            // Handed over from the parser's buffer, the same texts.
            SseParser handing;
            QStringList handed;
            const auto keep = [&handed](const SseParser::Line& line) { handed << line.text().toString(); };
            for (qsizetype at = 0; at < stream.size(); at += piece)
                handing.feedLines(QByteArrayView(stream).sliced(at, std::min(piece, stream.size() - at)), keep);
            QCOMPARE(handed, seen);
        }
    }

    void dataLinePayloadTrimsTheLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<std::optional<QString>>("payload");
        QTest::newRow("plain") << QStringLiteral("data: x") << std::optional<QString>(QStringLiteral("x"));
        QTest::newRow("white space around") << QStringLiteral(" \tdata: a b \t") << std::optional<QString>(QStringLiteral("a b"));
        QTest::newRow("white space first in the value") << QStringLiteral("data: \t x") << std::optional<QString>(QStringLiteral("\t x"));
        QTest::newRow("no space after the colon") << QStringLiteral("data:x") << std::optional<QString>();
        QTest::newRow("only the prefix") << QStringLiteral("data: ") << std::optional<QString>();
        QTest::newRow("only white space after it") << QStringLiteral("data:  \t ") << std::optional<QString>();
        QTest::newRow("another field") << QStringLiteral("event: data: x") << std::optional<QString>();
        QTest::newRow("short") << QStringLiteral("dat") << std::optional<QString>();
        QTest::newRow("empty") << QString() << std::optional<QString>();
    }
    void dataLinePayloadTrimsTheLine()
    {
        QFETCH(QString, line);
        QFETCH(std::optional<QString>, payload);
        QCOMPARE(SseParser::dataLinePayload(line), payload);
        const QByteArray utf8 = line.toUtf8();
        const std::optional<QByteArrayView> bytes = SseParser::dataLinePayloadBytes(utf8);
        QCOMPARE(bytes.has_value(), payload.has_value());
        if (bytes)
            QCOMPARE(QString::fromUtf8(*bytes), *payload);
    }

    void capsStopTheParser_data()
    {
        QTest::addColumn<bool>("events");
        QTest::addColumn<QByteArray>("piece");
        QTest::addColumn<QByteArray>("last");
        // One line of more than the cap, fed a megabyte at a time.
        QTest::newRow("line, as lines") << false << QByteArray(1024 * 1024, 'x') << QByteArray();
        QTest::newRow("line, as events") << true << QByteArray(1024 * 1024, 'x') << QByteArray();
        // Many short data lines that never end their event.
        QTest::newRow("event") << true << ("data: " + QByteArray(1024 * 1024 - 7, 'y') + "\n") << QByteArray();
        // A whole line over the cap arriving in one read.
        QTest::newRow("line in one read") << false << QByteArray() << ("data: " + QByteArray(SseParser::kMaxLineBytes, 'z') + "\n");
    }
    void capsStopTheParser()
    {
        QFETCH(bool, events);
        QFETCH(QByteArray, piece);
        QFETCH(QByteArray, last);
        SseParser parser;
        const auto feed = [&](const QByteArray& bytes) { return events ? parser.feedEvents(bytes) : parser.feedLines(bytes); };
        QCOMPARE(feed("data: first\n\n").size(), events ? 1 : 2);
        for (int i = 0; i < 17 && !piece.isEmpty(); ++i) {
            QVERIFY(feed(piece).isEmpty());
            QVERIFY(parser.bufferedBytes() <= SseParser::kMaxLineBytes);
        }
        if (!last.isEmpty())
            QVERIFY(feed(last).isEmpty());
        QVERIFY(parser.overflowed());
        QCOMPARE(parser.bufferedBytes(), 0);
        // Nothing more is handed out from the same connection, even a good event.
        QVERIFY(feed("\n\ndata: late\n\n").isEmpty());
        parser.reset();
        QVERIFY(!parser.overflowed());
        QCOMPARE(parser.feedEvents("data: fresh\n\n"), QStringList{"fresh"});
    }

    void lineAtTheCapPasses()
    {
        SseParser parser;
        const QByteArray line = "data: " + QByteArray(SseParser::kMaxLineBytes - 6, 'a');
        const QStringList events = parser.feedEvents(line + "\n\n");
        QVERIFY(!parser.overflowed());
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first().size(), SseParser::kMaxLineBytes - 6);
    }

    void longLinesDecodeAsTheyCome_data()
    {
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<QByteArray>("unit");
        QTest::newRow("ASCII") << QByteArray() << QByteArray("word ");
        // "é", "€", "😀" and CJK: every cut of a 997-byte piece falls somewhere in a sequence.
        QTest::newRow("sequences") << QByteArray() << QByteArray("caf\xC3\xA9 \xE2\x82\xAC\xF0\x9F\x98\x80\xE4\xB8\xAD");
        QTest::newRow("no ASCII") << QByteArray() << QByteArray("\xE4\xB8\xAD\xE6\x96\x87");
        QTest::newRow("broken sequences") << QByteArray() << QByteArray("a\xE2\x82\xF0\x9F\x80\xBF\xC0\xAF\xF5x");
        QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF") << QByteArray("ab\xC3\xA9");
        // A U+FEFF in the text is text, wherever a piece decoded ahead starts.
        QTest::newRow("zero-width no-break spaces") << QByteArray() << QByteArray("\xEF\xBB\xBF\x11");
    }
    void longLinesDecodeAsTheyCome()
    {
        QFETCH(QByteArray, start);
        QFETCH(QByteArray, unit);
        QByteArray line;
        while (line.size() < 300'000)
            line += unit;
        const QByteArray stream = start + "data: " + line + "\r\ndata: after\n";
        SseParser whole(std::numeric_limits<qsizetype>::max());
        const QStringList expected = whole.feedLines(stream);
        QCOMPARE(expected.size(), 2);

        // Fed in odd pieces, the unfinished line is decoded as it comes and reads the same.
        SseParser parser;
        QStringList seen;
        constexpr qsizetype kPiece = 997;
        for (qsizetype at = 0; at < stream.size(); at += kPiece) {
            seen += parser.feedLines(QByteArrayView(stream).sliced(at, std::min(kPiece, stream.size() - at)));
            QVERIFY(parser.bufferedBytes() <= stream.size());
        }
        QCOMPARE(seen.size(), expected.size());
        QVERIFY(seen.first() == expected.first());
        QCOMPARE(seen.last(), expected.last());
        QCOMPARE(parser.bufferedBytes(), 0);
    }

    void dataLinesReadAsLinesDo_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::newRow("fields and comments")
            << QByteArray("event: e\r\ndata: {\"a\":1}\r\n\r\n: keep-alive\n\ndata:tight\ndata: \nid: 3\rdata: last\r");
        QTest::newRow("white space around") << QByteArray("  data: x \t\n\tdata: y\n data:  z\n");
        QTest::newRow("a value that starts with U+FEFF")
            << QByteArray("\xEF\xBB\xBF" "data: \xEF\xBB\xBFhi\ndata:\xEF\xBB\xBF\n");
        QTest::newRow("sequences and broken bytes")
            << QByteArray("\xEF\xBB\xBF" "data: caf\xC3\xA9 \xF0\x9F\x98\x80\ndata: \xC3 \t\ndata: \xE2\x82\ndata\xC3: no\n");
        QByteArray longLine("data: ");
        while (longLine.size() < 200'000)
            longLine += "w\xC3\xA9rd ";
        QTest::newRow("a line decoded as it comes") << longLine + "\ndata: after\n" + "  " + longLine + " \n";
    }
    void dataLinesReadAsLinesDo()
    {
        QFETCH(QByteArray, stream);
        QStringList expected;
        SseParser lines;
        for (const QString& line : lines.feedLines(stream)) {
            if (const std::optional<QString> payload = SseParser::dataLinePayload(line))
                expected << *payload;
        }
        QVERIFY(!expected.isEmpty());
        // Whole, and in pieces that cut lines, line breaks and sequences anywhere.
        for (const qsizetype piece : {stream.size(), qsizetype(1), qsizetype(7), qsizetype(4093)}) {
            SseParser parser;
            QStringList seen;
            for (qsizetype at = 0; at < stream.size(); at += piece)
                seen += parser.feedDataLines(QByteArrayView(stream).sliced(at, std::min(piece, stream.size() - at)));
            QCOMPARE(seen.size(), expected.size());
            QVERIFY2(seen == expected, qPrintable(QStringLiteral("pieces of %1").arg(piece)));
            QCOMPARE(parser.bufferedBytes(), 0);
        }
    }

    // A reader that keeps one list from read to read gets each read's texts after what it held.
    void appendingReadsAddAfterWhatTheListHeld()
    {
        SseParser dataLines;
        QStringList texts{QStringLiteral("kept")};
        dataLines.feedDataLines("data: a\n\nda", texts);
        dataLines.feedDataLines("ta: b\n", texts);
        QCOMPARE(texts, (QStringList{"kept", "a", "b"}));
        SseParser events;
        QStringList seen{QStringLiteral("kept")};
        events.feedEvents("data: x\ndata: y\n\ndata: z\n", seen);
        events.feedEvents("\n", seen);
        QCOMPARE(seen, (QStringList{"kept", "x\ny", "z"}));
    }

    // Lines handed over from the parser's buffer read as the listed lines do, however the
    // stream is cut: a short line after a long one, long lines decoded as they come, CR/LF
    // split between reads, broken sequences and byte order marks.
    void handedLinesReadAsListedLinesDo_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::newRow("fields and comments")
            << QByteArray("event: e\r\ndata: {\"a\":1}\r\n\r\n: keep-alive\n\ndata:tight\ndata: \nid: 3\rdata: last\r\n");
        QTest::newRow("shorter after longer") << QByteArray("data: a long line first\nshort\n\nx\r\rdata: \xC3\xA9\n");
        QTest::newRow("sequences and broken bytes")
            << QByteArray("\xEF\xBB\xBF" "data: caf\xC3\xA9 \xF0\x9F\x98\x80\ndata: \xC3 \t\n\xEF\xBB\xBF" "data: \xE2\x82\ndata\xC3: no\n");
        QByteArray longLine("data: ");
        while (longLine.size() < 200'000)
            longLine += "w\xC3\xA9rd ";
        QTest::newRow("long lines decoded as they come") << longLine + "\ndata: after\n" + "  " + longLine + " \nend\n";
    }
    void handedLinesReadAsListedLinesDo()
    {
        QFETCH(QByteArray, stream);
        SseParser lines;
        const QStringList expected = lines.feedLines(stream);
        QVERIFY(expected.size() > 2);
        for (const qsizetype piece : {stream.size(), qsizetype(1), qsizetype(7), qsizetype(4093)}) {
            SseParser parser;
            QStringList seen;
            QStringList payloads;
            const auto keep = [&](const SseParser::Line& line) {
                seen << line.text().toString();
                if (const std::optional<QString> payload = line.dataPayload())
                    payloads << *payload;
            };
            // A reader that keeps only the "data: " texts never has the whole line decoded.
            SseParser payloadParser;
            QStringList payloadsAlone;
            const auto keepPayload = [&](const SseParser::Line& line) {
                if (const std::optional<QString> payload = line.dataPayload())
                    payloadsAlone << *payload;
            };
            for (qsizetype at = 0; at < stream.size(); at += piece) {
                const QByteArrayView read = QByteArrayView(stream).sliced(at, std::min(piece, stream.size() - at));
                parser.feedLines(read, keep);
                payloadParser.feedLines(read, keepPayload);
            }
            QCOMPARE(seen.size(), expected.size());
            QVERIFY2(seen == expected, qPrintable(QStringLiteral("pieces of %1").arg(piece)));
            QStringList expectedPayloads;
            for (const QString& line : expected) {
                if (const std::optional<QString> payload = SseParser::dataLinePayload(line))
                    expectedPayloads << *payload;
            }
            QVERIFY(payloads == expectedPayloads);
            QVERIFY(payloadsAlone == expectedPayloads);
            QCOMPARE(parser.bufferedBytes(), 0);
            QCOMPARE(payloadParser.bufferedBytes(), 0);
        }
    }

    // A handler is called where it is, never copied: a reader that keeps its state in the handler
    // itself finds it there after each read, and no read pays for a copy of it.
    void handedLinesReachTheHandlerItself()
    {
        struct KeepingHandler
        {
            KeepingHandler() = default;
            KeepingHandler(const KeepingHandler& other) : payloads(other.payloads), copies(other.copies + 1) {}
            void operator()(const SseParser::Line& line)
            {
                ++lines;
                if (std::optional<QString> payload = line.dataPayload())
                    payloads.append(std::move(*payload));
            }
            QStringList payloads;
            int lines = 0;
            int copies = 0;
        };
        SseParser parser;
        KeepingHandler keep;
        for (const QByteArrayView read : {QByteArrayView("data: a\nda"), QByteArrayView("ta: b\n\n: ping\ndata: c\n")})
            parser.feedLines(read, keep);
        QCOMPARE(keep.lines, 5);
        QCOMPARE(keep.payloads, (QStringList{"a", "b", "c"}));
        QCOMPARE(keep.copies, 0);
    }

    void handedLinesStopAtTheCap()
    {
        SseParser parser;
        int handed = 0;
        const auto count = [&handed](const SseParser::Line&) { ++handed; };
        parser.feedLines("data: first\n", count);
        QCOMPARE(handed, 1);
        const QByteArray piece(1024 * 1024, 'x');
        for (int i = 0; i < 17; ++i)
            parser.feedLines(piece, count);
        parser.feedLines("\ndata: late\n", count);
        QVERIFY(parser.overflowed());
        QCOMPARE(handed, 1);
        QCOMPARE(parser.bufferedBytes(), 0);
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

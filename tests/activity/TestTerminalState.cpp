#include "activity/TerminalState.h"
#include "app/BackendState.h"
#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "support/AllowShellCommands.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"

#include "AgentViewsFixtures.h"

#include <QSignalSpy>
#include <QTest>

namespace {

QStringList terminalTexts(const QList<TerminalState::LineEntry>& lines)
{
    QStringList texts;
    for (const TerminalState::LineEntry& line : lines)
        texts << line.text;
    return texts;
}

} // namespace

class TestTerminalState : public QObject
{
    Q_OBJECT

private slots:
    void splitsLines_data()
    {
        QTest::addColumn<QStringList>("chunks");
        QTest::addColumn<bool>("flushEach");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("fragment");
        const QStringList abc{QStringLiteral("a"), QStringLiteral("b\nc"), QStringLiteral("\n")};
        QTest::newRow("pieces, flushed each") << abc << true << QStringList{"ab", "c"} << QString();
        QTest::newRow("pieces, flushed once") << abc << false << QStringList{"ab", "c"} << QString();
        QTest::newRow("blank line kept") << QStringList{"x\n\ny\n"} << true << QStringList{"x", "", "y"} << QString();
        QTest::newRow("unfinished line waits") << QStringList{"done\nhalf"} << true << QStringList{"done"} << QStringLiteral("half");
        QTest::newRow("crlf") << QStringList{"one\r\ntwo\r\n"} << true << QStringList{"one", "two"} << QString();
        QTest::newRow("crlf split across flushes") << QStringList{"one\r", "\ntwo\n"} << true << QStringList{"one", "two"} << QString();
        QTest::newRow("carriage return before a split crlf") << QStringList{"abc\r", "\r\ndef\n"} << true
                                                             << QStringList{"abc\r", "def"} << QString();
        QTest::newRow("unfinished line joins the next piece") << QStringList{"ab", "c", "d\ne"} << true << QStringList{"abcd"}
                                                              << QStringLiteral("e");
        QTest::newRow("mixed endings") << QStringList{"a\r\nb\nc\r\n\r\n"} << true << QStringList{"a", "b", "c", ""} << QString();
        QTest::newRow("lone carriage return stays") << QStringList{"50%\r100%\n"} << true << QStringList{"50%\r100%"} << QString();
    }
    void splitsLines()
    {
        QFETCH(QStringList, chunks);
        QFETCH(bool, flushEach);
        QFETCH(QStringList, lines);
        QFETCH(QString, fragment);
        TerminalState state;
        for (const QString& chunk : chunks) {
            state.appendPending(chunk);
            if (flushEach)
                state.flushPending();
        }
        state.flushPending();
        QCOMPARE(terminalTexts(state.completeLines()), lines);
        QCOMPARE(state.lineFragment(), fragment);
        QCOMPARE(state.displayRows(), state.completeLines());
        QCOMPARE(state.nextLineId(), quint64(lines.size()));
    }

    void capsLinesAndCharacters_data()
    {
        QTest::addColumn<QStringList>("chunks");
        QTest::addColumn<int>("keptLines");
        QTest::addColumn<quint64>("firstID");
        QTest::addColumn<QString>("lastText");
        QTest::addColumn<quint64>("lastID");
        QString many;
        for (int i = 1; i <= 2001; ++i)
            many += QStringLiteral("line %1\n").arg(i);
        QTest::newRow("2001st line drops the first") << QStringList{many} << 2000 << quint64(2) << QStringLiteral("line 2001") << quint64(2001);
        const QString big(100000, u'x');
        QTest::newRow("character cap drops oldest whole lines")
            << QStringList{big + u'\n', big + u'\n', QStringLiteral("tail\n")} << 2 << quint64(2) << QStringLiteral("tail") << quint64(3);
        QTest::newRow("line over the cap leaves nothing")
            << QStringList{QStringLiteral("before\n"), QString(200001, u'y') + u'\n'} << 0 << quint64(0) << QString() << quint64(2);
        QTest::newRow("line over the cap, later lines stay")
            << QStringList{QStringLiteral("before\n") + QString(200001, u'y') + QStringLiteral("\nafter\n")} << 1 << quint64(3)
            << QStringLiteral("after") << quint64(3);
        // "é" written with a combining accent: two code units, one character each.
        const QString accented = QString(QStringLiteral("e\u0301")).repeated(100000);
        QTest::newRow("characters, not code units")
            << QStringList{accented + u'\n', accented + u'\n'} << 2 << quint64(1) << accented << quint64(2);
        QTest::newRow("unfinished line over the cap is dropped whole")
            << QStringList{QStringLiteral("kept\n"), QString(150000, u'z'), QString(150000, u'z'), QStringLiteral("z\nnext\n")} << 1
            << quint64(3) << QStringLiteral("next") << quint64(3);
    }
    void capsLinesAndCharacters()
    {
        QFETCH(QStringList, chunks);
        QFETCH(int, keptLines);
        QFETCH(quint64, firstID);
        QFETCH(QString, lastText);
        QFETCH(quint64, lastID);
        TerminalState state;
        for (const QString& chunk : chunks) {
            state.appendPending(chunk);
            state.flushPending();
            // The unfinished line never holds more than the cap.
            QVERIFY(state.lineFragment().size() <= TerminalState::maxTotalChars);
        }
        QCOMPARE(state.completeLines().size(), keptLines);
        QCOMPARE(state.nextLineId(), lastID);
        if (keptLines > 0) {
            QCOMPARE(state.completeLines().first().id, firstID);
            QCOMPARE(state.completeLines().last().text, lastText);
        }
    }

    void fullHistoryTradesLinesOneForOne()
    {
        TerminalState state;
        QString lines;
        for (int i = 0; i < TerminalState::maxLineCount; ++i)
            lines += QStringLiteral("l%1\n").arg(i);
        state.appendPending(lines);
        state.flushPending();
        state.appendPending(QStringLiteral("new 1\nnew 2\nnew 3\n"));
        state.flushPending();
        QCOMPARE(state.completeLines().size(), TerminalState::maxLineCount);
        QCOMPARE(state.completeLines().first().id, quint64(4));
        QCOMPARE(state.completeLines().last().text, QStringLiteral("new 3"));
    }

    void filtersCaseInsensitively()
    {
        TerminalState state;
        state.appendPending(QStringLiteral("ok\nAn ERROR here\nerrors: 2\nfine\n"));
        state.flushPending();
        QSignalSpy published(&state, &TerminalState::displayRowsChanged);
        state.setFilterText(QStringLiteral("  error "));
        QCOMPARE(terminalTexts(state.displayRows()), (QStringList{"An ERROR here", "errors: 2"}));
        QCOMPARE(state.exportText(), QStringLiteral("An ERROR here\nerrors: 2"));
        state.setFilterText(QStringLiteral("  error "));
        QCOMPARE(published.size(), 1); // the same value changes nothing
        state.appendPending(QStringLiteral("no match\nfatal error\n"));
        state.flushPending();
        QCOMPARE(state.displayRows().last().text, QStringLiteral("fatal error"));
        state.setFilterText(QStringLiteral(" \t"));
        QCOMPARE(state.displayRows().size(), 6);
        state.setFilterText(QStringLiteral("nothing like it"));
        QCOMPARE(state.exportText(), QString());
    }

    void flushWaitsThenCoalesces()
    {
        TerminalState state;
        TerminalState::Timing timing;
        timing.flushInterval = std::chrono::milliseconds(40);
        state.setTiming(timing);
        QSignalSpy published(&state, &TerminalState::displayRowsChanged);
        state.appendPending(QStringLiteral("a"));
        state.appendPending(QStringLiteral("b\nc"));
        QVERIFY(state.isFlushScheduled());
        QVERIFY(state.completeLines().isEmpty());
        QTRY_COMPARE(published.size(), 1);
        QCOMPARE(terminalTexts(state.displayRows()), QStringList{"ab"});
        state.appendPending(QStringLiteral("\n"));
        QTRY_COMPARE(published.size(), 2);
        QCOMPARE(terminalTexts(state.displayRows()), (QStringList{"ab", "c"}));
    }

    void stopFlushesAndClearRestartsIDs()
    {
        TerminalState state;
        state.appendPending(QStringLiteral("one\ntwo\npartial"));
        state.stop();
        QCOMPARE(terminalTexts(state.displayRows()), (QStringList{"one", "two"}));
        QCOMPARE(state.lineFragment(), QStringLiteral("partial"));
        QVERIFY(!state.isFlushScheduled());

        state.setFilterText(QStringLiteral("o"));
        state.appendPending(QStringLiteral("pending"));
        state.clear();
        QVERIFY(state.completeLines().isEmpty());
        QVERIFY(state.lineFragment().isEmpty());
        QVERIFY(!state.isFlushScheduled());
        QCOMPARE(state.filterText(), QStringLiteral("o"));
        state.appendPending(QStringLiteral("again\n"));
        state.flushPending();
        QCOMPARE(state.completeLines().first().id, quint64(1));
    }

    void streamsApprovedShellOutput()
    {
        StandinBackend backend;
        QVERIFY2(backend.start(), qPrintable(backend.standardError()));
        StaticBackendEndpoint endpoint(backend.baseUrl(), backend.token());
        TerminalState state;
        TerminalState::Timing timing;
        timing.flushInterval = std::chrono::milliseconds(30);
        state.setTiming(timing);

        state.start(&endpoint);
        state.start(&endpoint); // already running: no second connection
        QVERIFY(state.isStreaming());
        QVERIFY(AgentViewsFixtures::waitForSubscribers(&endpoint, QStringLiteral("terminal"), 1));
        QTest::qWait(200);
        QCOMPARE(AgentViewsFixtures::subscriberCount(&endpoint, QStringLiteral("terminal")), 1);

        QVERIFY(allowShellCommands(*endpoint.baseURL(), endpoint.authToken()));
        QVERIFY(AgentViewsFixtures::sendChat(&endpoint, QStringLiteral("term-1"), QStringLiteral("/shell printf 'alpha\\r\\nbeta\\n'")));
        QVERIFY(AgentViewsFixtures::approvePendingShell(&endpoint));
        QTRY_VERIFY_WITH_TIMEOUT(terminalTexts(state.displayRows()).contains(QStringLiteral("beta")), 15000);
        QCOMPARE(terminalTexts(state.displayRows()),
                 (QStringList{QStringLiteral("$ printf 'alpha\\r\\nbeta\\n'"), QStringLiteral("alpha"), QStringLiteral("beta")}));

        state.stop();
        QVERIFY(!state.isStreaming());
        QVERIFY(AgentViewsFixtures::waitForSubscribers(&endpoint, QStringLiteral("terminal"), 0));
        // Lines survive a stop; a new start appends to them.
        state.start(&endpoint);
        QVERIFY(AgentViewsFixtures::waitForSubscribers(&endpoint, QStringLiteral("terminal"), 1));
        QCOMPARE(state.displayRows().size(), 3);
        state.stop();
    }

    void doesNotStartWithoutReadyBackend()
    {
        StaticBackendEndpoint idle;
        TerminalState state;
        state.start(&idle);
        QVERIFY(!state.isStreaming());
        StaticBackendEndpoint starting(QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("t"));
        starting.setState(BackendState::starting());
        state.start(&starting);
        QVERIFY(!state.isStreaming());
    }

    void errorStatusIsNeverReadAndReconnectsWithBackoff()
    {
        ScriptedHttpServer server([](const ScriptedHttpServer::Request&) {
            // An error answer whose body looks like output must not become lines.
            return ScriptedHttpServer::Response{500, "data: {\"text\":\"not output\\n\"}\n\n", {{"Content-Type", "text/event-stream"}}, 0};
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        TerminalState state;
        TerminalState::Timing timing;
        timing.flushInterval = std::chrono::milliseconds(10);
        timing.firstReconnectDelay = std::chrono::milliseconds(100);
        timing.maxReconnectDelay = std::chrono::milliseconds(400);
        state.setTiming(timing);
        state.start(&endpoint);
        QTest::qWait(1500);
        // 0, 0.1, 0.3, 0.7, 1.1, 1.5 s: a handful of attempts, never a tight loop (a busy machine's
        // late timers only make fewer in the time; the fewest are waited for).
        const int attempts = server.requestCount("/terminal/stream");
        QVERIFY2(attempts <= 7, qPrintable(QString::number(attempts)));
        QTRY_VERIFY_WITH_TIMEOUT(server.requestCount("/terminal/stream") >= 4, 20000);
        QVERIFY(state.completeLines().isEmpty());
        QCOMPARE(server.requests.first().headers.value("x-auth-token"), QByteArray("tok"));
        QCOMPARE(server.requests.first().headers.value("accept"), QByteArray("text/event-stream"));

        // A restarted backend elsewhere is followed at the next attempt.
        ScriptedHttpServer moved([](const ScriptedHttpServer::Request&) {
            return ScriptedHttpServer::Response{200, "data: {\"text\":\"hello\\n\"}\n\n", {{"Content-Type", "text/event-stream"}}, 0};
        });
        endpoint.setReady(moved.baseUrl(), QStringLiteral("tok2"));
        QTRY_VERIFY_WITH_TIMEOUT(!state.completeLines().isEmpty(), 10000);
        QCOMPARE(state.completeLines().first().text, QStringLiteral("hello"));
        QCOMPARE(moved.requests.first().headers.value("x-auth-token"), QByteArray("tok2"));
        state.stop();
    }
};

KAVO_TEST(TestTerminalState)
#include "TestTerminalState.moc"

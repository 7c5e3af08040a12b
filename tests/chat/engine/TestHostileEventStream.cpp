#include "app/BackendRequest.h"
#include "app/EventStreamSlices.h"
#include "app/LoopbackEventStream.h"
#include "app/SseParser.h"
#include "chat/bubbles/MessageBubble.h"
#include "chat/engine/ChatEventStream.h"
#include "chat/engine/ChatTurn.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatMessageList.h"
#include "platform/OwnedTask.h"
#include "support/HostileStreamPeer.h"
#include "support/TestRegistry.h"

#include <QNetworkReply>
#include <QByteArray>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <functional>
#include <fstream>

namespace {

// The peer's waits turn this event loop as the test's own do.
bool hostileStreamTestWait(const std::function<bool()>& done, int ms)
{
    return QTest::qWaitFor(done, ms);
}

// What the reading loop saw (the window's longest turn and the bytes waiting meanwhile are measured
// by bench/kavo_bench_hostile_stream).
struct HostileStreamProbe
{
    qint64 lines = 0;
    qsizetype mostBuffered = 0;
    // Each read of the loop: how many there were and the most one of them took from the reply.
    qint64 slices = 0;
    qint64 largestSlice = 0;
    bool overflowed = false;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    bool finished = false;
};

// The reading loop every stream of the application runs: one wake-up per progress, a slice per turn.
QCoro::Task<> readHostileStream(CancelToken token, QUrl url, HostileStreamProbe* probe)
{
    const QNetworkRequest request = makeEventStreamRequest(url, QString(), url);
    LoopbackEventStream events(request);
    QNetworkReply* reply = events.reply();
    QTimer& wake = events.wake();
    SseParser parser;
    for (;;) {
        token.throwIfCancelled();
        if (reply->bytesAvailable() > 0) {
            const qint64 waiting = reply->bytesAvailable();
            const QStringList lines = readEventStreamLines(*reply, wake, parser);
            ++probe->slices;
            if (!parser.overflowed())
                probe->largestSlice = std::max(probe->largestSlice, waiting - reply->bytesAvailable());
            probe->lines += lines.size();
            probe->mostBuffered = std::max(probe->mostBuffered, parser.bufferedBytes());
        }
        if (reply->isFinished() && reply->bytesAvailable() == 0)
            break;
        co_await token.signal(&wake, &QTimer::timeout);
    }
    probe->overflowed = parser.overflowed();
    probe->error = reply->error();
    probe->finished = true;
}

// The process's resident memory in MB.
qint64 residentMegabytes()
{
    std::ifstream statm("/proc/self/statm");
    qint64 pages = 0;
    qint64 resident = 0;
    statm >> pages >> resident;
    return resident * 4096 / (1024 * 1024);
}

} // namespace

class TestHostileEventStream : public QObject
{
    Q_OBJECT
private slots:
    void hugeLineWithoutNewlineIsCutOffAndDropsTheConnection()
    {
        // 40 MB of one line, more than twice the cap.
        HostileStreamPeer peer(QStringLiteral("huge-line"), 40, hostileStreamTestWait);
        const QUrl url = peer.url();
        QVERIFY(url.isValid());
        HostileStreamProbe probe;
        OwnedTask reading;
        reading.start([&](CancelToken token) { return readHostileStream(token, url, &probe); });

        QTRY_VERIFY_WITH_TIMEOUT(probe.finished, 60000);
        QVERIFY(probe.overflowed);
        QCOMPARE(probe.lines, 0);
        QCOMPARE(probe.error, QNetworkReply::OperationCanceledError);
        QVERIFY2(probe.mostBuffered <= SseParser::kMaxLineBytes, qPrintable(QString::number(probe.mostBuffered)));
        // Read a slice per turn up to the cap, never the whole line at once.
        QVERIFY2(probe.largestSlice <= kEventStreamSliceBytes, qPrintable(QString::number(probe.largestSlice)));
        QVERIFY2(probe.slices >= SseParser::kMaxLineBytes / kEventStreamSliceBytes, qPrintable(QString::number(probe.slices)));
        // The connection was dropped long before the peer had written everything.
        QVERIFY2(peer.outcome().startsWith("dropped"), "the peer wrote the whole line");
    }

    void endlessShortLinesKeepTheWindowTurning_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("blocks");
        QTest::addColumn<qint64>("lines");
        QTest::addColumn<qsizetype>("mostBuffered");
        const qint64 eventsPerBlock = 1024 * 1024 / qint64(sizeof("data: {\"type\":\"chunk\",\"text\":\"w \"}\n\n") - 1);
        QTest::newRow("short events") << QStringLiteral("short-events") << 24 << 24 * eventsPerBlock * 2 << qsizetype(1024);
        QTest::newRow("1 MB lines") << QStringLiteral("big-chunks") << 8 << qint64(8 * 2) << qsizetype(2 * 1024 * 1024);
    }
    void endlessShortLinesKeepTheWindowTurning()
    {
        QFETCH(QString, kind);
        QFETCH(int, blocks);
        QFETCH(qint64, lines);
        QFETCH(qsizetype, mostBuffered);
        HostileStreamPeer peer(kind, blocks, hostileStreamTestWait);
        const QUrl url = peer.url();
        QVERIFY(url.isValid());
        HostileStreamProbe probe;
        OwnedTask reading;
        reading.start([&](CancelToken token) { return readHostileStream(token, url, &probe); });

        QTRY_VERIFY_WITH_TIMEOUT(probe.finished, 120000);
        QVERIFY(!probe.overflowed);
        QCOMPARE(probe.error, QNetworkReply::NoError);
        QCOMPARE(probe.lines, lines);
        // Only the unfinished line is held, never the stream.
        QVERIFY2(probe.mostBuffered <= mostBuffered, qPrintable(QString::number(probe.mostBuffered)));
        // A slice per turn: each block of 1 MB (less a partial event) took many.
        QVERIFY2(probe.largestSlice <= kEventStreamSliceBytes, qPrintable(QString::number(probe.largestSlice)));
        const qint64 fewestSlices = qint64(blocks) * (1024 * 1024 / kEventStreamSliceBytes) - 1;
        QVERIFY2(probe.slices >= fewestSlices, qPrintable(QString::number(probe.slices)));
        QVERIFY(peer.outcome().startsWith("done"));
    }

    // A runaway backend sends megabytes of reply in one event: the chat's own stream reading
    // (reading, decoding off the GUI thread, the reveal, the transcript's bubble) keeps every
    // turn of the event loop short, and memory stays bounded.
    void hugeReplyChunkKeepsTheWindowTurning()
    {
        constexpr int kMegabytes = 2;
        ChatViewModel model;
        QVERIFY(ChatTurn::streamingRevealEnabled());
        // The peer answers once: no reconnection while the reply is shown.
        model.eventStream()->setStreamRetryDelay([](int) { return std::chrono::milliseconds(600000); });
        ChatMessageList list(&model);
        MessageBubble::Fields base;
        base.renderCache = list.renderCache();
        list.setRowContentFactory(MessageBubble::factory(base));
        list.resize(640, 480);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));

        HostileStreamPeer peer(QStringLiteral("reply-chunk"), kMegabytes, hostileStreamTestWait);
        const QUrl url = peer.url();
        QVERIFY(url.isValid());
        QUrl baseURL = url;
        baseURL.setPath(QString());
        const qint64 residentBefore = residentMegabytes();
        qint64 residentMost = residentBefore;
        QTimer memory;
        connect(&memory, &QTimer::timeout, &memory, [&] { residentMost = std::max(residentMost, residentMegabytes()); });
        memory.start(50);
        OwnedTask reading;
        reading.start([&model, baseURL](CancelToken token) {
            return model.eventStream()->connectEventStream(token, baseURL, QStringLiteral("hostile"), QString());
        });

        // The reply, then the short event that followed it.
        const qsizetype expected = qsizetype(kMegabytes) * 1024 * 1024 + qsizetype(sizeof(" tail") - 1);
        const auto revealed = [&] {
            return model.turn()->chunkBuffer().isEmpty() && !model.messages().isEmpty()
                && model.messages().last().text.size() == expected;
        };
        // The reply's growth at each change: revealed in steps, not in one.
        qsizetype shown = 0;
        qsizetype largestStep = 0;
        int steps = 0;
        connect(&model, &ChatViewModel::messagesChanged, &list, [&] {
            const qsizetype now = model.messages().isEmpty() ? 0 : model.messages().last().text.size();
            if (now > shown) {
                largestStep = std::max(largestStep, now - shown);
                ++steps;
            }
            shown = now;
        });
        (void)QTest::qWaitFor(revealed, 180000);
        memory.stop();
        reading.cancel();
        QVERIFY2(revealed(), qPrintable(QString::number(model.messages().isEmpty() ? -1 : model.messages().last().text.size())));
        // Decoded apart, still handled in the order they came.
        QVERIFY(model.messages().last().text.endsWith(QStringLiteral(" tail")));
        QVERIFY(!model.messages().last().text.startsWith(QStringLiteral(" tail")));
        // Each step renders and lays out a bounded slice: the catch-up shows a backlog in about
        // thirty steps of at most 64 K.
        QVERIFY2(steps >= 16 && largestStep <= expected / 16,
                 qPrintable(QStringLiteral("%1 steps, the largest %2").arg(steps).arg(largestStep)));
        QVERIFY2(residentMost - residentBefore < 400, qPrintable(QString::number(residentMost - residentBefore)));
    }
};

KAVO_TEST(TestHostileEventStream)
#include "TestHostileEventStream.moc"

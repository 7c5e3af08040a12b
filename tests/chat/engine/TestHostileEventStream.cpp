#include "app/BackendRequest.h"
#include "app/EventStreamSlices.h"
#include "app/LoopbackEventStream.h"
#include "app/SourceTree.h"
#include "app/SseParser.h"
#include "chat/bubbles/MessageBubble.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatMessageList.h"
#include "platform/OwnedTask.h"
#include "support/TestRegistry.h"

#include <QElapsedTimer>
#include <QNetworkReply>
#include <QByteArray>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <functional>

namespace {

// A hostile backend in its own process (tests/fixtures/hostile_sse_peer.py), so only the
// application's side of the stream runs on this event loop.
class HostileStreamPeer
{
public:
    HostileStreamPeer(const QString& kind, int blocks)
    {
        m_process.setProgram(QStringLiteral("python3"));
        m_process.setArguments({sourceTreePath() + QStringLiteral("/tests/fixtures/hostile_sse_peer.py"), kind,
                                QString::number(blocks)});
        m_process.start();
    }
    ~HostileStreamPeer()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    // The stream's address once the peer listens; empty when it never did.
    QUrl url()
    {
        if (!QTest::qWaitFor([this] { return m_process.canReadLine(); }, 20000))
            return {};
        const QList<QByteArray> words = m_process.readLine().trimmed().split(' ');
        return QUrl(QStringLiteral("http://127.0.0.1:%1/chat/stream").arg(QString::fromLatin1(words.value(1))));
    }

    // The peer's last line: "done <bytes>" or "dropped <bytes>".
    QByteArray outcome()
    {
        (void)QTest::qWaitFor([this] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; }, 20000);
        return m_process.readLine().trimmed();
    }

private:
    QProcess m_process;
};

// What the reading loop saw.
struct HostileStreamProbe
{
    qint64 lines = 0;
    qsizetype mostBuffered = 0;
    qint64 mostWaiting = 0;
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
        probe->mostWaiting = std::max(probe->mostWaiting, reply->bytesAvailable());
        if (reply->bytesAvailable() > 0) {
            const QStringList lines = readEventStreamLines(*reply, wake, parser);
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

double hostileThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The longest pause between two firings of a 10 ms timer while `done` is false, in this
// thread's own work: a loaded machine stretches the time between turns, not a turn's work.
struct TimerGaps
{
    qint64 wallMs = 0; // reported only: other processes stretch it
    double cpuMs = 0;
    int firings = 0;
};

TimerGaps longestTimerGaps(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer since;
    TimerGaps longest;
    double lastCpu = hostileThreadCpuMs();
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, &tick, [&] {
        const qint64 wall = since.restart();
        const double cpu = hostileThreadCpuMs();
        longest.wallMs = std::max(longest.wallMs, wall);
        longest.cpuMs = std::max(longest.cpuMs, cpu - lastCpu);
        ++longest.firings;
        lastCpu = cpu;
    });
    since.start();
    tick.start();
    (void)QTest::qWaitFor(done, timeoutMs);
    return longest;
}

// A turn of the event loop that does a bounded amount of work: the timer kept firing, and no
// stretch between two firings took more than `limitMs` of this thread's CPU time.
QByteArray boundedTurnsFailure(const TimerGaps& gaps, double limitMs)
{
    if (gaps.firings < 2)
        return QByteArrayLiteral("the timer never fired while the stream was read");
    if (gaps.cpuMs >= limitMs)
        return QStringLiteral("a turn of the event loop took %1 ms of work (%2 ms in time)")
            .arg(gaps.cpuMs)
            .arg(gaps.wallMs)
            .toUtf8();
    return {};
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

// Work one turn of the event loop may take: the bound holds on a loaded machine, where time
// between turns stretches but a turn's own work does not.
constexpr double kTurnWorkLimitMs = 100;

} // namespace

class TestHostileEventStream : public QObject
{
    Q_OBJECT
private slots:
    void hugeLineWithoutNewlineIsCutOffAndDropsTheConnection()
    {
        // 40 MB of one line, more than twice the cap.
        HostileStreamPeer peer(QStringLiteral("huge-line"), 40);
        const QUrl url = peer.url();
        QVERIFY(url.isValid());
        HostileStreamProbe probe;
        OwnedTask reading;
        reading.start([&](CancelToken token) { return readHostileStream(token, url, &probe); });

        const TimerGaps gaps = longestTimerGaps([&] { return probe.finished; }, 60000);
        QVERIFY(probe.finished);
        QVERIFY(probe.overflowed);
        QCOMPARE(probe.lines, 0);
        QCOMPARE(probe.error, QNetworkReply::OperationCanceledError);
        QVERIFY2(probe.mostBuffered <= SseParser::kMaxLineBytes, qPrintable(QString::number(probe.mostBuffered)));
        QVERIFY2(probe.mostWaiting <= 4 * kStreamReplyReadBufferBytes, qPrintable(QString::number(probe.mostWaiting)));
        const QByteArray turns = boundedTurnsFailure(gaps, kTurnWorkLimitMs);
        QVERIFY2(turns.isEmpty(), turns.constData());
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
        HostileStreamPeer peer(kind, blocks);
        const QUrl url = peer.url();
        QVERIFY(url.isValid());
        HostileStreamProbe probe;
        OwnedTask reading;
        reading.start([&](CancelToken token) { return readHostileStream(token, url, &probe); });

        const TimerGaps gaps = longestTimerGaps([&] { return probe.finished; }, 120000);
        QVERIFY(probe.finished);
        QVERIFY(!probe.overflowed);
        QCOMPARE(probe.error, QNetworkReply::NoError);
        QCOMPARE(probe.lines, lines);
        // Only the unfinished line is held, never the stream.
        QVERIFY2(probe.mostBuffered <= mostBuffered, qPrintable(QString::number(probe.mostBuffered)));
        QVERIFY2(probe.mostWaiting <= 4 * kStreamReplyReadBufferBytes, qPrintable(QString::number(probe.mostWaiting)));
        const QByteArray turns = boundedTurnsFailure(gaps, kTurnWorkLimitMs);
        QVERIFY2(turns.isEmpty(), turns.constData());
        QVERIFY(peer.outcome().startsWith("done"));
    }

    // A runaway backend sends megabytes of reply in one event: the chat's own stream reading
    // (reading, decoding off the GUI thread, the reveal, the transcript's bubble) keeps every
    // turn of the event loop short, and memory stays bounded.
    void hugeReplyChunkKeepsTheWindowTurning()
    {
        constexpr int kMegabytes = 2;
        ChatViewModel model;
        QVERIFY(ChatViewModel::streamingRevealEnabled());
        // The peer answers once: no reconnection while the reply is shown.
        model.setStreamRetryDelay([](int) { return std::chrono::milliseconds(600000); });
        ChatMessageList list(&model);
        MessageBubble::Fields base;
        base.renderCache = list.renderCache();
        list.setRowContentFactory(MessageBubble::factory(base));
        list.resize(640, 480);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));

        HostileStreamPeer peer(QStringLiteral("reply-chunk"), kMegabytes);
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
            return model.connectEventStream(token, baseURL, QStringLiteral("hostile"), QString());
        });

        // The reply, then the short event that followed it.
        const qsizetype expected = qsizetype(kMegabytes) * 1024 * 1024 + qsizetype(sizeof(" tail") - 1);
        const auto revealed = [&] {
            return model.chunkBuffer().isEmpty() && !model.messages().isEmpty()
                && model.messages().last().text.size() == expected;
        };
        const TimerGaps gaps = longestTimerGaps(revealed, 180000);
        memory.stop();
        reading.cancel();
        QVERIFY2(revealed(), qPrintable(QString::number(model.messages().isEmpty() ? -1 : model.messages().last().text.size())));
        // Decoded apart, still handled in the order they came.
        QVERIFY(model.messages().last().text.endsWith(QStringLiteral(" tail")));
        QVERIFY(!model.messages().last().text.startsWith(QStringLiteral(" tail")));
        qInfo("2 MB reply: longest pause %.1f ms of work (%lld ms in time), resident memory %lld MB -> %lld MB",
              gaps.cpuMs, static_cast<long long>(gaps.wallMs), static_cast<long long>(residentBefore),
              static_cast<long long>(residentMost));
        // The turn that hands the event over decodes nothing on this thread, and each later one
        // renders and lays out a bounded slice.
        // About 75 ms of work at most on a heavily loaded machine; the bound leaves half as much
        // again for the layout of the reply's bubble.
        const QByteArray turns = boundedTurnsFailure(gaps, 1.5 * kTurnWorkLimitMs);
        QVERIFY2(turns.isEmpty(), turns.constData());
        QVERIFY2(residentMost - residentBefore < 400, qPrintable(QString::number(residentMost - residentBefore)));
    }
};

KAVO_TEST(TestHostileEventStream)
#include "TestHostileEventStream.moc"

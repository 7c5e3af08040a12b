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
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <functional>
#include <utility>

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
    // Given every line, as the chat stream hands them on.
    std::function<void(const QString&)> onLine;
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
            if (probe->onLine) {
                for (const QString& line : lines)
                    probe->onLine(line);
            }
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

// The longest pauses between two firings of a 10 ms timer while `done` is false: in time, and
// in this thread's own work (which other processes on a loaded machine do not stretch).
struct TimerGaps
{
    qint64 wallMs = 0;
    double cpuMs = 0;
    // The longest gap that `setAside` claimed, kept out of the two above.
    double setAsideCpuMs = 0;
};

TimerGaps longestTimerGaps(const std::function<bool()>& done, int timeoutMs,
                           const std::function<bool()>& setAside = {})
{
    QElapsedTimer since;
    TimerGaps longest;
    double lastCpu = hostileThreadCpuMs();
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, &tick, [&] {
        const qint64 wall = since.restart();
        const double cpu = hostileThreadCpuMs();
        if (setAside && setAside()) {
            longest.setAsideCpuMs = std::max(longest.setAsideCpuMs, cpu - lastCpu);
        } else {
            longest.wallMs = std::max(longest.wallMs, wall);
            longest.cpuMs = std::max(longest.cpuMs, cpu - lastCpu);
        }
        lastCpu = cpu;
    });
    since.start();
    tick.start();
    (void)QTest::qWaitFor(done, timeoutMs);
    return longest;
}

qint64 longestTimerGap(const std::function<bool()>& done, int timeoutMs)
{
    return longestTimerGaps(done, timeoutMs).wallMs;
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
        HostileStreamPeer peer(QStringLiteral("huge-line"), 40);
        const QUrl url = peer.url();
        QVERIFY(url.isValid());
        HostileStreamProbe probe;
        OwnedTask reading;
        reading.start([&](CancelToken token) { return readHostileStream(token, url, &probe); });

        const qint64 gap = longestTimerGap([&] { return probe.finished; }, 60000);
        QVERIFY(probe.finished);
        QVERIFY(probe.overflowed);
        QCOMPARE(probe.lines, 0);
        QCOMPARE(probe.error, QNetworkReply::OperationCanceledError);
        QVERIFY2(probe.mostBuffered <= SseParser::kMaxLineBytes, qPrintable(QString::number(probe.mostBuffered)));
        QVERIFY2(probe.mostWaiting <= 4 * kStreamReplyReadBufferBytes, qPrintable(QString::number(probe.mostWaiting)));
        QVERIFY2(gap < 100, qPrintable(QStringLiteral("timer paused %1 ms").arg(gap)));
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

        const qint64 gap = longestTimerGap([&] { return probe.finished; }, 120000);
        QVERIFY(probe.finished);
        QVERIFY(!probe.overflowed);
        QCOMPARE(probe.error, QNetworkReply::NoError);
        QCOMPARE(probe.lines, lines);
        // Only the unfinished line is held, never the stream.
        QVERIFY2(probe.mostBuffered <= mostBuffered, qPrintable(QString::number(probe.mostBuffered)));
        QVERIFY2(probe.mostWaiting <= 4 * kStreamReplyReadBufferBytes, qPrintable(QString::number(probe.mostWaiting)));
        QVERIFY2(gap < 100, qPrintable(QStringLiteral("timer paused %1 ms").arg(gap)));
        QVERIFY(peer.outcome().startsWith("done"));
    }

    // A runaway backend sends megabytes of reply in one event: the whole path (reading, decoding,
    // the reveal, the transcript's bubble) keeps every turn of the event loop short, and memory
    // stays bounded.
    void hugeReplyChunkKeepsTheWindowTurning()
    {
        constexpr int kMegabytes = 2;
        ChatViewModel model;
        QVERIFY(ChatViewModel::streamingRevealEnabled());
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
        HostileStreamProbe probe;
        // The turn that hands the 2 MB event over (its JSON decoded whole by the view model) is
        // measured on its own.
        bool handedOver = false;
        probe.onLine = [&model, &handedOver](const QString& line) {
            if (const std::optional<QString> payload = SseParser::dataLinePayload(line)) {
                handedOver = handedOver || payload->size() > 1024 * 1024;
                model.handleStreamEvent(*payload);
            }
        };
        const qint64 residentBefore = residentMegabytes();
        qint64 residentMost = residentBefore;
        QTimer memory;
        connect(&memory, &QTimer::timeout, &memory, [&] { residentMost = std::max(residentMost, residentMegabytes()); });
        memory.start(50);
        OwnedTask reading;
        reading.start([&](CancelToken token) { return readHostileStream(token, url, &probe); });

        const qsizetype expected = qsizetype(kMegabytes) * 1024 * 1024;
        const auto revealed = [&] {
            return probe.finished && model.chunkBuffer().isEmpty() && !model.messages().isEmpty()
                && model.messages().last().text.size() == expected;
        };
        const TimerGaps gaps = longestTimerGaps(revealed, 180000, [&handedOver] { return std::exchange(handedOver, false); });
        memory.stop();
        QVERIFY(probe.finished);
        QCOMPARE(probe.error, QNetworkReply::NoError);
        QVERIFY2(revealed(), qPrintable(QString::number(model.messages().isEmpty() ? -1 : model.messages().last().text.size())));
        qInfo("2 MB reply: longest pause %.1f ms of work (%lld ms in time), handing the event over %.1f ms, "
              "resident memory %lld MB -> %lld MB",
              gaps.cpuMs, static_cast<long long>(gaps.wallMs), gaps.setAsideCpuMs, static_cast<long long>(residentBefore),
              static_cast<long long>(residentMost));
        // Work, not time: a loaded machine stretches time between turns, not a turn's own work.
        // Each turn renders and lays out a bounded slice (under 100 ms of work on a quiet
        // machine); the ceiling leaves room for a loaded one.
        QVERIFY2(gaps.cpuMs < 250, qPrintable(QStringLiteral("a turn of the event loop took %1 ms of work").arg(gaps.cpuMs)));
        QVERIFY2(gaps.setAsideCpuMs < 1000, qPrintable(QStringLiteral("handing the event over took %1 ms").arg(gaps.setAsideCpuMs)));
        QVERIFY2(residentMost - residentBefore < 400, qPrintable(QString::number(residentMost - residentBefore)));
    }
};

KAVO_TEST(TestHostileEventStream)
#include "TestHostileEventStream.moc"

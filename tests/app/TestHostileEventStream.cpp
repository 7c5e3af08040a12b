#include "app/BackendRequest.h"
#include "app/EventStreamSlices.h"
#include "app/LoopbackEventStream.h"
#include "app/SourceTree.h"
#include "app/SseParser.h"
#include "platform/OwnedTask.h"
#include "support/TestRegistry.h"

#include <QElapsedTimer>
#include <QNetworkReply>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <algorithm>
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

// The longest pause between two firings of a 10 ms timer while `done` is false.
qint64 longestTimerGap(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer since;
    qint64 longest = 0;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, &tick, [&] {
        longest = std::max(longest, since.restart());
    });
    since.start();
    tick.start();
    (void)QTest::qWaitFor(done, timeoutMs);
    return longest;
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
};

KAVO_TEST(TestHostileEventStream)
#include "TestHostileEventStream.moc"

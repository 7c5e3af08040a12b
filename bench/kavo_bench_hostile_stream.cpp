// A hostile backend in its own process (tests/fixtures/hostile_sse_peer.py) writes an event
// stream as fast as loopback takes it: 40 MB of one line (cut off at the parser's cap), 24 MB
// of short events, 8 events of 1 MB, and a 2 MB reply in one chunk read by the chat itself into
// a transcript on screen. For each it reports the longest stretch of this thread's CPU time
// between two firings of a 10 ms timer (the window's longest turn; budget 100 ms, 150 ms with
// the reply's bubble laid out), its wall time, and for the raw streams the most bytes that were
// waiting in the reply at one read (budget 4 times the reply's read buffer). The raw streams'
// peer keeps its connection open once all is written, as a live stream does: Qt then reads the
// socket only as the reply's buffer is read, so what waits is bounded whatever the timing. (A
// peer that closes at once has Qt take at the close all the kernel buffered for the socket, an
// amount that follows how far the reader lagged.) Runs offscreen.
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

#include <QElapsedTimer>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>

#include "BenchEventLoop.h"
#include "BenchFigures.h"
#include "BenchGuiProcess.h"
#include "support/HostileStreamPeer.h"

namespace {

constexpr double kStreamTurnBudgetMs = 100;
constexpr double kReplyTurnBudgetMs = 150;
constexpr qint64 kWaitingBudgetBytes = 4 * kStreamReplyReadBufferBytes;

using BenchEventLoop::turnUntil;

struct StreamBenchProbe
{
    qint64 mostWaiting = 0;
    qint64 read = 0;
    bool finished = false;
};

// The reading loop every stream of the application runs: one wake-up per progress, a slice per turn.
QCoro::Task<> streamBenchRead(CancelToken token, QUrl url, StreamBenchProbe* probe)
{
    const QNetworkRequest request = makeEventStreamRequest(url, QString(), url);
    LoopbackEventStream events(request);
    QNetworkReply* reply = events.reply();
    QTimer& wake = events.wake();
    SseParser parser;
    for (;;) {
        token.throwIfCancelled();
        const qint64 waiting = reply->bytesAvailable();
        probe->mostWaiting = std::max(probe->mostWaiting, waiting);
        if (waiting > 0) {
            (void)readEventStreamLines(*reply, wake, parser);
            probe->read += waiting - reply->bytesAvailable();
        }
        if (reply->isFinished() && reply->bytesAvailable() == 0)
            break;
        co_await token.signal(&wake, &QTimer::timeout);
    }
    probe->finished = true;
}

// The longest pause between two firings of a 10 ms timer while `done` is false: in this
// thread's CPU time, which a crowded machine does not stretch, and in wall time.
struct StreamBenchGaps
{
    double cpuMs = 0;
    qint64 wallMs = 0;
    bool done = false;
};

StreamBenchGaps streamBenchLongestGaps(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer since;
    StreamBenchGaps longest;
    double lastCpu = BenchFigures::threadCpuMilliseconds();
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, &tick, [&] {
        const double cpu = BenchFigures::threadCpuMilliseconds();
        longest.wallMs = std::max(longest.wallMs, since.restart());
        longest.cpuMs = std::max(longest.cpuMs, cpu - lastCpu);
        lastCpu = cpu;
    });
    since.start();
    tick.start();
    longest.done = turnUntil(done, timeoutMs);
    return longest;
}

bool streamBenchRaw(const char* name, const QString& kind, int blocks)
{
    HostileStreamPeer peer(kind, blocks, turnUntil, HostileStreamPeer::Ending::staysOpen);
    const QUrl url = peer.url();
    if (!url.isValid()) {
        std::printf("%s: the peer did not listen (python3 missing?)\n", name);
        return false;
    }
    StreamBenchProbe probe;
    OwnedTask reading;
    reading.start([&](CancelToken token) { return streamBenchRead(token, url, &probe); });
    // Read whole, or ended by the reader (a line over the parser's cap).
    const StreamBenchGaps gaps = streamBenchLongestGaps(
        [&] {
            const std::optional<qint64> written = peer.writtenWhenDone();
            return probe.finished || (written && probe.read == *written);
        },
        120000);
    const bool met = gaps.done && gaps.cpuMs < kStreamTurnBudgetMs && probe.mostWaiting <= kWaitingBudgetBytes;
    std::printf("%s: longest turn %.1f ms cpu, %lld ms wall (budget %.0f ms cpu); most waiting %lld bytes (budget %lld): "
                "%s\n",
                name, gaps.cpuMs, static_cast<long long>(gaps.wallMs), kStreamTurnBudgetMs,
                static_cast<long long>(probe.mostWaiting), static_cast<long long>(kWaitingBudgetBytes),
                met ? "met" : "MISSED");
    return met;
}

bool streamBenchReply(int megabytes)
{
    ChatViewModel model;
    model.eventStream()->setStreamRetryDelay([](int) { return std::chrono::milliseconds(600000); });
    ChatMessageList list(&model);
    MessageBubble::Fields base;
    base.renderCache = list.renderCache();
    list.setRowContentFactory(MessageBubble::factory(base));
    list.resize(640, 480);
    list.show();
    QCoreApplication::processEvents();

    HostileStreamPeer peer(QStringLiteral("reply-chunk"), megabytes, turnUntil);
    QUrl baseURL = peer.url();
    if (!baseURL.isValid()) {
        std::printf("2 MB reply chunk: the peer did not listen (python3 missing?)\n");
        return false;
    }
    baseURL.setPath(QString());
    OwnedTask reading;
    reading.start([&model, baseURL](CancelToken token) {
        return model.eventStream()->connectEventStream(token, baseURL, QStringLiteral("hostile"), QString());
    });
    const qsizetype expected = qsizetype(megabytes) * 1024 * 1024 + qsizetype(sizeof(" tail") - 1);
    const StreamBenchGaps gaps = streamBenchLongestGaps(
        [&] {
            return model.turn()->chunkBuffer().isEmpty() && !model.messages().isEmpty()
                && model.messages().last().text.size() == expected;
        },
        180000);
    reading.cancel();
    const bool met = gaps.done && gaps.cpuMs < kReplyTurnBudgetMs;
    std::printf("%d MB reply chunk read by the chat: longest turn %.1f ms cpu, %lld ms wall (budget %.0f ms cpu): %s\n",
                megabytes, gaps.cpuMs, static_cast<long long>(gaps.wallMs), kReplyTurnBudgetMs, met ? "met" : "MISSED");
    return met;
}

} // namespace

int main(int argc, char* argv[])
{
    BenchGuiProcess process(argc, argv);
    bool met = streamBenchRaw("40 MB line without a newline", QStringLiteral("huge-line"), 40);
    met = streamBenchRaw("24 MB of short events", QStringLiteral("short-events"), 24) && met;
    met = streamBenchRaw("8 events of 1 MB", QStringLiteral("big-chunks"), 8) && met;
    met = streamBenchReply(2) && met;
    return met ? 0 : 1;
}

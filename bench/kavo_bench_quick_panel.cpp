// The quick panel's reply stream and transcript: a 20,000-chunk reply goes through the panel's
// event handling (reporting the cost of the last thousand chunks against the first thousand, and
// the cost per chunk around chunk 100 against the last chunks, so a per-chunk cost that grows
// with the reply shows as a ratio well above 1), with the view refreshed every tenth chunk and the
// events that leaves (scrolling, deferred text layout) run, as the event loop would; then a
// 200-message history is rendered (with the events its refresh leaves), and the turns that build
// the rows it left for later are timed;
// then a 500 MB file is sent to a loopback sink that reads and drops the body, reporting the
// growth of resident memory and the longest event-loop pass meanwhile.
// `--shown` streams into a panel on screen, so each refresh also paints and the layouts ask for the
// reply's height at the widths the bubble offers.
#include "BenchFigures.h"
#include "app/StaticBackendEndpoint.h"
#include "quickpanel/CompactPanelFocusTrigger.h"
#include "quickpanel/CompactQuickView.h"
#include "quickpanel/CompactQuickViewModel.h"
#include "quickpanel/QuickMessageListView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// A loopback HTTP server that reads every request body in small pieces, drops it and answers
// {"ok": true}; it prints its port first and "received" after each message upload.
const char* const kQuickBenchSinkServer = R"PY(
import http.server, json, sys
class Sink(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *args):
        pass
    def answer(self):
        left = int(self.headers.get("Content-Length") or 0)
        while left > 0:
            piece = self.rfile.read(min(left, 1 << 20))
            if not piece:
                break
            left -= len(piece)
        if self.path.split("?")[0].endswith("/message"):
            print("received", flush=True)
        body = json.dumps({"ok": True}).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    do_POST = answer
    do_GET = answer
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Sink)
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

constexpr qint64 kQuickBenchUploadMegabytes = 500;

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    StaticBackendEndpoint backend;
    CompactPanelFocusTrigger trigger;
    CompactQuickViewModel model(&backend, nullptr, &trigger);
    CompactQuickView view(&model, &backend);
    view.resize(640, 600);
    if (app.arguments().contains(QStringLiteral("--shown")))
        view.show();

    constexpr int kChunks = 20000;
    std::vector<QString> events;
    events.reserve(kChunks);
    for (int i = 0; i < kChunks; ++i) {
        const QJsonObject event{{"type", "chunk"}, {"text", QStringLiteral("w%1 ").arg(i % 100)}};
        events.push_back(QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact)));
    }
    model.handleQuickStreamEvent(QStringLiteral("{\"type\":\"thinking_show\"}"));
    // Per chunk: its event and, every tenth chunk, the view's refresh; wall time and this thread's
    // CPU time (which other processes on a loaded machine do not inflate).
    std::vector<double> chunkWall(kChunks);
    std::vector<double> chunkCpu(kChunks);
    std::vector<double> refreshCpu;
    for (int i = 0; i < kChunks; ++i) {
        QElapsedTimer update;
        update.start();
        const double cpuBefore = BenchFigures::threadCpuMilliseconds();
        model.handleQuickStreamEvent(events[size_t(i)]);
        if ((i + 1) % 10 == 0) {
            const double refreshBefore = BenchFigures::threadCpuMilliseconds();
            view.refreshNow();
            // What the event loop then runs: scrolling, and text layout that was left for later.
            QCoreApplication::processEvents();
            refreshCpu.push_back(BenchFigures::threadCpuMilliseconds() - refreshBefore);
        }
        chunkCpu[size_t(i)] = BenchFigures::threadCpuMilliseconds() - cpuBefore;
        chunkWall[size_t(i)] = update.nsecsElapsed() / 1e6;
    }
    const auto sum = [](const std::vector<double>& values, int from, int to) {
        double total = 0;
        for (int i = from; i < to; ++i)
            total += values[size_t(i)];
        return total;
    };
    const double first = sum(chunkWall, 0, 1000) / 1e3;
    const double last = sum(chunkWall, kChunks - 1000, kChunks) / 1e3;
    std::printf("quick stream: first 1000 chunks %.3f s, last 1000 chunks %.3f s, ratio %.2f (budget 2.5), worst update "
                "%.2f ms (CPU %.2f ms)\n",
                first, last, last / std::max(first, 1e-9), BenchFigures::worst(chunkWall), BenchFigures::worst(chunkCpu));
    BenchFigures::budgets().checkAtMost(last / std::max(first, 1e-9), 2.5, "quick stream, last 1000 chunks to the first");
    const auto worstCpu = std::max_element(chunkCpu.begin(), chunkCpu.end());
    std::vector<double> laterCpu(chunkCpu.begin() + 10, chunkCpu.end());
    const auto laterWorst = std::max_element(laterCpu.begin(), laterCpu.end());
    const auto over4 = std::count_if(laterCpu.begin(), laterCpu.end(), [](double ms) { return ms > 4; });
    std::printf("quick stream: worst update (CPU) at chunk %d; the first refresh (chunk 10) %.2f ms (CPU %.2f ms); after it "
                "%.2f ms at chunk %d, %d over 4 ms\n",
                int(worstCpu - chunkCpu.begin()) + 1, chunkWall[9], chunkCpu[9], BenchFigures::worst(laterCpu),
                int(laterWorst - laterCpu.begin()) + 11, int(over4));
    // Around chunk 100 (chunks 51-150) and at the end (chunks 19,901-20,000): mean cost per chunk
    // including its share of the refreshes, and the median refresh.
    const double early = sum(chunkCpu, 50, 150) / 100;
    const double late = sum(chunkCpu, kChunks - 100, kChunks) / 100;
    const std::vector<double> earlyRefreshes(refreshCpu.begin() + 5, refreshCpu.begin() + 15);
    const std::vector<double> lateRefreshes(refreshCpu.end() - 10, refreshCpu.end());
    std::printf("quick stream per chunk (CPU): at chunk 100 %.3f ms, at chunk %d %.3f ms (ratio %.2f); "
                "refresh at chunk 100 %.3f ms, at chunk %d %.3f ms; reply %lld characters\n",
                early, kChunks, late, late / std::max(early, 1e-9), BenchFigures::median(earlyRefreshes), kChunks,
                BenchFigures::median(lateRefreshes), static_cast<long long>(model.messages().last().text.size()));

    CompactQuickViewModel history(&backend, nullptr, &trigger);
    CompactQuickView historyView(&history, &backend);
    historyView.resize(640, 600);
    // A hundred questions, each with its finished answer: 200 messages.
    for (int i = 0; i < 100; ++i) {
        history.handleQuickStreamEvent(QStringLiteral("{\"type\":\"message_add\",\"is_user\":true,\"text\":\"question %1\"}").arg(i));
        history.handleQuickStreamEvent(QStringLiteral("{\"type\":\"message_add\",\"is_user\":false,\"text\":\"\"}"));
        history.handleQuickStreamEvent(
            QStringLiteral("{\"type\":\"message_update\",\"text\":\"**Answer %1:** a reply with some *emphasis* and `code`.\"}").arg(i));
    }
    QElapsedTimer render;
    render.start();
    const double renderCpu = BenchFigures::threadCpuMilliseconds();
    historyView.refreshNow();
    const double built = render.nsecsElapsed() / 1e6;
    QCoreApplication::processEvents();
    const double historyCpu = BenchFigures::threadCpuMilliseconds() - renderCpu;
    std::printf("quick history: %lld messages rendered in %.1f ms, CPU %.1f ms (budget 150 ms CPU; %.1f ms building the "
                "rows, the rest laying them out)\n",
                static_cast<long long>(history.messages().size()), render.nsecsElapsed() / 1e6, historyCpu, built);
    BenchFigures::budgets().checkAtMost(historyCpu, 150, "quick history rendered");
    // Rows far from the visible area are built in later turns: how long until all are, and the
    // longest of those turns.
    QElapsedTimer rest;
    rest.start();
    std::vector<double> restTurns;
    int restTurnCount = 0;
    while (historyView.transcript()->pendingRowCount() > 0 && rest.elapsed() < 10000) {
        const double before = BenchFigures::threadCpuMilliseconds();
        QCoreApplication::processEvents();
        restTurns.push_back(BenchFigures::threadCpuMilliseconds() - before);
        ++restTurnCount;
    }
    std::printf("quick history: the other rows built in %.1f ms over %d turns, longest turn CPU %.2f ms\n",
                rest.nsecsElapsed() / 1e6, restTurnCount, restTurns.empty() ? 0.0 : BenchFigures::worst(restTurns));

    QProcess sink;
    sink.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(kQuickBenchSinkServer)});
    if (!sink.waitForStarted() || !sink.waitForReadyRead(10000)) {
        std::printf("quick upload: no loopback sink (python3 missing?)\n");
        return 1;
    }
    const int port = sink.readLine().trimmed().toInt();
    const QString path = home.filePath(QStringLiteral("large-upload.bin"));
    QFile large(path);
    // KAVO_BENCH_UPLOAD_MB sends a smaller file for a quick look.
    const qint64 megabytes = qEnvironmentVariableIsSet("KAVO_BENCH_UPLOAD_MB") ? qEnvironmentVariableIntValue("KAVO_BENCH_UPLOAD_MB")
                                                                                : kQuickBenchUploadMegabytes;
    if (!large.open(QIODevice::WriteOnly) || !large.resize(megabytes * 1000 * 1000))
        return 1;
    large.close();
    StaticBackendEndpoint sinkBackend;
    sinkBackend.setReady(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)), QStringLiteral("bench-token"));
    CompactQuickViewModel upload(&sinkBackend, nullptr, &trigger);
    upload.appendAttachments({QUrl::fromLocalFile(path)});
    upload.setText(QStringLiteral("Here is the file"));
    const double memoryBefore = BenchFigures::residentMegabytes();
    double memoryPeak = memoryBefore;
    std::vector<double> passes;
    std::vector<double> passesCpu;
    QElapsedTimer pass;
    double passCpu = 0;
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, &app, [&] {
        if (pass.isValid()) {
            passes.push_back(double(pass.nsecsElapsed()) / 1e6);
            passesCpu.push_back(BenchFigures::threadCpuMilliseconds() - passCpu);
        }
        if (passes.size() % 64 == 0)
            memoryPeak = std::max(memoryPeak, BenchFigures::residentMegabytes());
        // The next pass starts after this bookkeeping: growing the lists of half a million
        // passes takes tens of milliseconds now and then, which is the bench's, not the panel's.
        passCpu = BenchFigures::threadCpuMilliseconds();
        pass.start();
    });
    QElapsedTimer sending;
    sending.start();
    probe.start();
    upload.send();
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        memoryPeak = std::max(memoryPeak, BenchFigures::residentMegabytes());
        while (sink.canReadLine()) {
            if (sink.readLine().trimmed() == "received")
                app.quit();
        }
    });
    poll.start();
    app.exec();
    probe.stop();
    sink.kill();
    sink.waitForFinished();
    std::printf("quick upload: %lld MB sent in %.1f s (%s); memory grew %.1f MB; worst main-loop pass %.2f ms "
                "(worst CPU %.2f ms)\n",
                static_cast<long long>(megabytes), sending.nsecsElapsed() / 1e9,
                upload.connectionStatus().isEmpty() ? "accepted" : qPrintable(upload.connectionStatus()),
                memoryPeak - memoryBefore, passes.empty() ? 0.0 : BenchFigures::worst(passes),
                passesCpu.empty() ? 0.0 : BenchFigures::worst(passesCpu));
    return BenchFigures::budgets().exitStatus();
}

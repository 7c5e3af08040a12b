// A burst of 20,000 activity events on the activity stream: a loopback server writes them all at
// once, the activity model reads, batches and applies them. Reports how long the burst took to
// land, how many batches it took, and the longest stretch the event loop was blocked (a 1 ms
// heartbeat timer measures it); the budget is 16 ms, one frame.
#include "BenchFigures.h"
#include "activity/ActivityViewModel.h"
#include "app/StaticBackendEndpoint.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

constexpr int kBurstEvents = 20000;
constexpr double kFrameBudgetMs = 16.0;

// One event: every other one belongs to one of 500 jobs (started, progress…, completed), the
// rest stand alone, as a busy agent with background jobs produces them.
QByteArray burstBody()
{
    QByteArray body;
    body.reserve(kBurstEvents * 160);
    for (int i = 1; i <= kBurstEvents; ++i) {
        QByteArray event;
        if (i % 2 == 0) {
            const int job = (i / 2) % 500;
            const char* state = i > kBurstEvents - 1000 ? "completed" : "progress";
            event = "{\"source\":\"cron\",\"job_id\":\"job-" + QByteArray::number(job) + "\",\"state\":\"" + state
                + "\",\"summary\":\"Step " + QByteArray::number(i) + " of the nightly import\",\"seq\":" + QByteArray::number(i)
                + ",\"meta\":{\"rows\":" + QByteArray::number(i * 3) + "}}";
        } else {
            event = "{\"source\":\"agent\",\"run_id\":\"run-" + QByteArray::number(i % 40) + "\",\"thread_id\":\"t1\",\"state\":\"progress\""
                ",\"summary\":\"Tool: web_search\",\"seq\":" + QByteArray::number(i) + ",\"tags\":[\"search\"]}";
        }
        body += "data: " + event + "\n\n";
    }
    return body;
}

// Serves the burst on "activity/stream" and an empty snapshot on every other path.
class BurstServer : public QObject
{
public:
    explicit BurstServer(QByteArray burst) : m_burst(std::move(burst))
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
            }
        });
    }

    QUrl baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort())); }

private:
    void answer(QTcpSocket* socket)
    {
        const QByteArray request = socket->readAll();
        if (request.startsWith("GET /activity/stream")) {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\n\r\n");
            socket->write(m_burst);
            return; // stays open, like a live stream
        }
        const QByteArray body = "{\"recent\":[]}";
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
                      + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QByteArray m_burst;
};

struct BurstRun
{
    double landedMs = 0;
    double worstStallMs = 0;
    int batches = 0;
    bool complete = false;
};

BurstRun runBurst(const QByteArray& burst)
{
    BurstServer server(burst);
    StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("bench-token"));
    ActivityViewModel model;
    ActivityViewModel::Timings timings;
    timings.firstInboxCycleDelay = std::chrono::hours(1); // only the stream is measured
    model.setTimings(timings);

    BurstRun run;
    QObject::connect(&model, &ActivityViewModel::recentItemsChanged, &model, [&run] { ++run.batches; });

    QElapsedTimer heartbeatClock;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, &heartbeat, [&] {
        const double gap = heartbeatClock.nsecsElapsed() / 1e6;
        heartbeatClock.restart();
        run.worstStallMs = std::max(run.worstStallMs, gap - 1.0);
    });

    QElapsedTimer total;
    total.start();
    heartbeatClock.start();
    heartbeat.start();
    model.start(&endpoint);
    const auto landed = [&model] {
        const QList<ActivityItem>& recent = model.recentItems();
        return !recent.isEmpty() && recent.last().seq >= kBurstEvents - 1;
    };
    while (!landed() && total.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    run.landedMs = total.nsecsElapsed() / 1e6;
    run.complete = landed();
    heartbeat.stop();
    model.stop();
    return run;
}

// The cost of applying one full batch (256 payloads): median and worst over the burst.
std::pair<double, double> batchApplyMs(const QByteArray& burst)
{
    QStringList payloads;
    for (const QByteArray& line : burst.split('\n')) {
        if (line.startsWith("data: "))
            payloads << QString::fromUtf8(line.mid(6));
    }
    ActivityViewModel model;
    std::vector<double> costs;
    for (qsizetype start = 0; start + 256 <= payloads.size(); start += 256) {
        const QStringList batch = payloads.mid(start, 256);
        QElapsedTimer timer;
        timer.start();
        model.applyEventBatch(batch);
        costs.push_back(timer.nsecsElapsed() / 1e6);
    }
    return {BenchFigures::median(costs), BenchFigures::worst(costs)};
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QByteArray burst = burstBody();
    const auto [medianApply, worstApply] = batchApplyMs(burst);
    std::printf("one batch of 256 events applied in %.2f ms (median), %.2f ms (worst)\n", medianApply, worstApply);
    runBurst(burst); // warm-up
    double worst = 0;
    for (int i = 0; i < 3; ++i) {
        const BurstRun run = runBurst(burst);
        worst = std::max(worst, run.worstStallMs);
        std::printf("burst of %d events (%.1f MB): landed in %.0f ms over %d batches, longest event-loop stall %.2f ms%s\n",
                    kBurstEvents, burst.size() / 1e6, run.landedMs, run.batches, run.worstStallMs,
                    run.complete ? "" : "  (INCOMPLETE)");
    }
    std::printf("budget %.0f ms per turn: %s\n", kFrameBudgetMs, worst <= kFrameBudgetMs ? "met" : "EXCEEDED");
    return worst <= kFrameBudgetMs ? 0 : 1;
}

// Cost of a streamed reply as the application runs it: "chunk" events arrive through the event
// loop in reads of ten (as the stream reader hands them over) and the chat's own timer moves
// the buffered text into the reply bubble (a whole flush, or the word-sized reveal). Reports
// chunks/s of this thread's CPU time for replies of 1,000 and 20,000 chunks, the cost of one
// timed step, and the cost of the last thousand chunks of the long reply against its first
// thousand: a per-chunk cost that grows with the reply's length shows as a ratio well above 1.
#include "chat/engine/ChatViewModel.h"
#include "platform/UserDefaults.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "BenchFigures.h"

namespace {

constexpr int kChunksPerRead = 10;
// Short enough that steps interleave with the reads all through the reply.
constexpr std::chrono::milliseconds kStepInterval{1};

enum class Step { flush, reveal };

struct Run
{
    double totalMilliseconds = 0;
    double firstThousandMilliseconds = 0;
    double lastThousandMilliseconds = 0;
    int steps = 0;
    qsizetype replyLength = 0;
};

Run streamReply(int chunks)
{
    ChatViewModel model;
    model.setChunkFlushInterval(kStepInterval);
    model.handleStreamEvent(QStringLiteral("{\"type\":\"message_add\",\"text\":\"question\",\"is_user\":true}"));
    model.handleStreamEvent(QStringLiteral("{\"type\":\"message_add\",\"text\":\"\",\"is_user\":false}"));

    std::vector<QString> events;
    events.reserve(size_t(chunks));
    for (int i = 0; i < chunks; ++i) {
        const QJsonObject event{{"type", "chunk"}, {"text", QStringLiteral("w%1 ").arg(i % 100)}};
        events.push_back(QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact)));
    }

    Run run;
    int sent = 0;
    double windowStart = 0;
    QObject::connect(&model, &ChatViewModel::messagesChanged, &model, [&run] { ++run.steps; });
    QEventLoop loop;
    QTimer reads;
    reads.setInterval(0);
    const double start = BenchFigures::threadCpuMilliseconds();
    QObject::connect(&reads, &QTimer::timeout, &loop, [&] {
        for (int i = 0; i < kChunksPerRead && sent < chunks; ++i, ++sent) {
            model.handleStreamEvent(events[size_t(sent)]);
            if (sent + 1 == 1000)
                run.firstThousandMilliseconds = BenchFigures::threadCpuMilliseconds() - start;
            if (sent + 1 == chunks - 1000)
                windowStart = BenchFigures::threadCpuMilliseconds();
        }
        if (sent == chunks && !model.isChunkFlushPending() && model.chunkBuffer().isEmpty())
            loop.quit();
    });
    reads.start();
    loop.exec();
    const double end = BenchFigures::threadCpuMilliseconds();
    run.lastThousandMilliseconds = end - windowStart;
    run.totalMilliseconds = end - start;
    run.replyLength = model.messages().last().text.size();
    return run;
}

void report(const char* label, Step step)
{
    UserDefaults::standard().setValue(QStringLiteral("kavo_motion_chat_streaming_reveal"), step == Step::reveal);
    // One warm-up, then the median of five runs of each length.
    streamReply(1000);
    for (const int chunks : {1000, 20000}) {
        std::vector<Run> runs;
        for (int i = 0; i < 5; ++i)
            runs.push_back(streamReply(chunks));
        std::sort(runs.begin(), runs.end(),
                  [](const Run& a, const Run& b) { return a.totalMilliseconds < b.totalMilliseconds; });
        const Run& median = runs[2];
        std::printf("%-7s %6d chunks: %10.0f chunks/s  (%.2f us/chunk, %d steps, reply %lld characters)\n", label,
                    chunks, chunks / median.totalMilliseconds * 1e3, median.totalMilliseconds * 1e3 / chunks,
                    median.steps, static_cast<long long>(median.replyLength));
        if (chunks == 20000) {
            std::vector<double> ratios;
            for (const Run& run : runs)
                ratios.push_back(run.lastThousandMilliseconds / run.firstThousandMilliseconds);
            std::printf("%-7s last 1000 / first 1000 chunks of the long reply: median %.2fx (worst %.2fx)\n", label,
                        BenchFigures::median(ratios), BenchFigures::worst(ratios));
        }
    }
}

// One timed step on its own: a reply bubble already holding text, a few words waiting.
void reportStepCost()
{
    UserDefaults::standard().setValue(QStringLiteral("kavo_motion_chat_streaming_reveal"), false);
    ChatViewModel model;
    model.setChunkFlushInterval(std::chrono::milliseconds(0));
    model.handleStreamEvent(QStringLiteral("{\"type\":\"message_add\",\"text\":\"\",\"is_user\":false}"));
    const QString chunk = QStringLiteral("{\"type\":\"chunk\",\"text\":\"word \"}");
    std::vector<double> costs;
    for (int i = 0; i < 2000; ++i) {
        model.handleStreamEvent(chunk);
        const double before = BenchFigures::threadCpuMilliseconds();
        QCoreApplication::processEvents();
        costs.push_back((BenchFigures::threadCpuMilliseconds() - before) * 1e3);
    }
    std::printf("%-7s one step through the event loop: median %.2f us (worst %.1f us)\n", "step",
                BenchFigures::median(costs), BenchFigures::worst(costs));
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    QGuiApplication app(argc, argv);
    report("flush", Step::flush);
    report("reveal", Step::reveal);
    reportStepCost();
    return 0;
}

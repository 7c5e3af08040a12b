// Cost of a streamed reply: "chunk" events go through the chat's stream dispatcher into the
// buffer, and every tenth chunk a flush step (whole flush or word-sized reveal) moves text
// into the reply bubble, as the 33 ms timer does while a fast model streams. Reports chunks/s
// for replies of 1,000 and 20,000 chunks, and the cost of the last thousand chunks of the long
// reply against its first thousand: a per-chunk cost that grows with the reply's length
// shows as a ratio well above 1.
#include "chat/engine/ChatViewModel.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kChunksPerFlush = 10;

enum class Step { flush, reveal };

struct Run
{
    double totalSeconds = 0;
    double firstThousandSeconds = 0;
    double lastThousandSeconds = 0;
    qsizetype replyLength = 0;
};

Run streamReply(int chunks, Step step)
{
    ChatViewModel model;
    model.setChunkFlushInterval(std::chrono::hours(1)); // the benchmark drives the steps itself
    model.handleStreamEvent(QStringLiteral("{\"type\":\"message_add\",\"text\":\"question\",\"is_user\":true}"));
    model.handleStreamEvent(QStringLiteral("{\"type\":\"message_add\",\"text\":\"\",\"is_user\":false}"));

    // Prepared event lines, as the stream reader hands them over.
    std::vector<QString> events;
    events.reserve(chunks);
    for (int i = 0; i < chunks; ++i) {
        const QJsonObject event{{"type", "chunk"}, {"text", QStringLiteral("w%1 ").arg(i % 100)}};
        events.push_back(QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact)));
    }

    Run run;
    QElapsedTimer total;
    QElapsedTimer window;
    total.start();
    window.start();
    for (int i = 0; i < chunks; ++i) {
        model.handleStreamEvent(events[static_cast<size_t>(i)]);
        if ((i + 1) % kChunksPerFlush == 0) {
            if (step == Step::flush)
                model.flushChunkBuffer(true);
            else
                model.revealChunkStep();
        }
        if (i + 1 == 1000)
            run.firstThousandSeconds = window.nsecsElapsed() / 1e9;
        if (i + 1 == chunks - 1000)
            window.restart();
    }
    run.lastThousandSeconds = window.nsecsElapsed() / 1e9;
    model.flushChunkBuffer(true);
    run.totalSeconds = total.nsecsElapsed() / 1e9;
    run.replyLength = model.messages().last().text.size();
    return run;
}

void report(const char* label, Step step)
{
    // One warm-up, then the median of five runs of each length.
    streamReply(1000, step);
    for (const int chunks : {1000, 20000}) {
        std::vector<Run> runs;
        for (int i = 0; i < 5; ++i)
            runs.push_back(streamReply(chunks, step));
        std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.totalSeconds < b.totalSeconds; });
        const Run& median = runs[2];
        std::printf("%-7s %6d chunks: %10.0f chunks/s  (%.2f us/chunk, reply %lld characters)\n", label, chunks,
                    chunks / median.totalSeconds, median.totalSeconds * 1e6 / chunks, static_cast<long long>(median.replyLength));
        if (chunks == 20000)
            std::printf("%-7s last 1000 / first 1000 chunks of the long reply: %.2fx\n", label,
                        median.lastThousandSeconds / median.firstThousandSeconds);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    report("flush", Step::flush);
    report("reveal", Step::reveal);
    return 0;
}

// Cost of a streamed reply as the application runs it: "chunk" events arrive through the event
// loop in reads of ten (as the stream reader hands them over) and the chat's own timer moves
// the buffered text into the reply bubble (a whole flush, or the word-sized reveal). Reports
// chunks/s of this thread's CPU time for replies of 1,000 and 20,000 chunks and the cost of one
// timed step. Whether a cost grows with the reply is read apart for the two kinds of work: the
// handling of a chunk event (its last thousand against its first thousand) and a timed step
// (its last two hundred against its first two hundred, per character shown). The reveal paces
// what it shows, so its steps lag the chunks: comparing stretches of the whole run would count
// the backlog revealed at the end as the cost of the last chunks.
#include "chat/engine/ChatTurn.h"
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

enum class Step { flush, reveal };

struct Run
{
    double totalMilliseconds = 0;
    std::vector<double> eventMicroseconds; // per chunk event, in order
    std::vector<double> stepMicrosecondsPerCharacter; // per timed step that showed text, in order
    int steps = 0;
    qsizetype replyLength = 0;
};

double medianOf(const std::vector<double>& values, size_t from, size_t to)
{
    return BenchFigures::median(std::vector<double>(values.begin() + qsizetype(from), values.begin() + qsizetype(to)));
}

Run streamReply(int chunks)
{
    ChatViewModel model;
    // The bench runs the timed step itself, once per read, so each step is timed on its own.
    model.turn()->setChunkFlushInterval(std::chrono::hours(1));
    model.handleStreamEvent(QStringLiteral("{\"type\":\"message_add\",\"text\":\"question\",\"is_user\":true}"));
    model.handleStreamEvent(QStringLiteral("{\"type\":\"message_add\",\"text\":\"\",\"is_user\":false}"));

    std::vector<QString> events;
    events.reserve(size_t(chunks));
    for (int i = 0; i < chunks; ++i) {
        const QJsonObject event{{"type", "chunk"}, {"text", QStringLiteral("w%1 ").arg(i % 100)}};
        events.push_back(QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact)));
    }

    Run run;
    run.eventMicroseconds.reserve(size_t(chunks));
    int sent = 0;
    QObject::connect(&model, &ChatViewModel::messagesChanged, &model, [&run] { ++run.steps; });
    QEventLoop loop;
    QTimer reads;
    reads.setInterval(0);
    const double start = BenchFigures::threadCpuMilliseconds();
    QObject::connect(&reads, &QTimer::timeout, &loop, [&] {
        for (int i = 0; i < kChunksPerRead && sent < chunks; ++i, ++sent) {
            const double before = BenchFigures::threadCpuMilliseconds();
            model.handleStreamEvent(events[size_t(sent)]);
            run.eventMicroseconds.push_back((BenchFigures::threadCpuMilliseconds() - before) * 1e3);
        }
        if (!model.turn()->chunkBuffer().isEmpty()) {
            const qsizetype shown = model.messages().last().text.size();
            const double before = BenchFigures::threadCpuMilliseconds();
            model.turn()->revealChunkStep();
            const double cost = (BenchFigures::threadCpuMilliseconds() - before) * 1e3;
            const qsizetype added = model.messages().last().text.size() - shown;
            if (added > 0)
                run.stepMicrosecondsPerCharacter.push_back(cost / double(added));
        }
        if (sent == chunks && model.turn()->chunkBuffer().isEmpty())
            loop.quit();
    });
    reads.start();
    loop.exec();
    run.totalMilliseconds = BenchFigures::threadCpuMilliseconds() - start;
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
        if (chunks != 20000)
            continue;
        std::vector<double> eventRatios;
        std::vector<double> stepRatios;
        for (const Run& run : runs) {
            const size_t events = run.eventMicroseconds.size();
            eventRatios.push_back(medianOf(run.eventMicroseconds, events - 1000, events)
                                  / medianOf(run.eventMicroseconds, 0, 1000));
            const size_t steps = run.stepMicrosecondsPerCharacter.size();
            if (steps >= 400)
                stepRatios.push_back(medianOf(run.stepMicrosecondsPerCharacter, steps - 200, steps)
                                     / medianOf(run.stepMicrosecondsPerCharacter, 0, 200));
        }
        std::printf("%-7s chunk event, last 1000 / first 1000 of the long reply: median %.2fx (worst %.2fx)\n", label,
                    BenchFigures::median(eventRatios), BenchFigures::worst(eventRatios));
        if (!stepRatios.empty())
            std::printf("%-7s timed step per character shown, last 200 / first 200: median %.2fx (worst %.2fx)\n",
                        label, BenchFigures::median(stepRatios), BenchFigures::worst(stepRatios));
    }
}

// One timed step on its own: a reply bubble already holding text, a few words waiting.
void reportStepCost()
{
    UserDefaults::standard().setValue(QStringLiteral("kavo_motion_chat_streaming_reveal"), false);
    ChatViewModel model;
    model.turn()->setChunkFlushInterval(std::chrono::milliseconds(0));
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

// Following the digest stream: 5,000 running-status events spread over 100 folders applied to
// the knowledge library model one by one (budget 0.2 ms per event).
#include "BenchFigures.h"
#include "knowledge/KnowledgeCorpusRow.h"
#include "knowledge/KnowledgeLibraryJobs.h"
#include "knowledge/KnowledgeLibraryViewModel.h"
#include "platform/OwnedTask.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QLoggingCategory>

#include <cstdio>
#include <vector>

namespace {

constexpr int kFolders = 100;
constexpr int kEvents = 5000;
constexpr int kRuns = 5;
constexpr double kBudgetPerEventMs = 0.2;

QList<KnowledgeCorpusRow> streamBenchFolders()
{
    QList<KnowledgeCorpusRow> rows;
    for (int i = 0; i < kFolders; ++i) {
        const QJsonObject row{{"slug", QStringLiteral("folder-%1").arg(i)},
                              {"label", QStringLiteral("Folder %1").arg(i)},
                              {"digest_status", "running"},
                              {"source_count", 40},
                              {"semantic_index_state", "fts_only"}};
        rows.append(*knowledgeCorpusRowFromJSON(row));
    }
    return rows;
}

QJsonObject streamBenchEvent(int index)
{
    const int folder = index % kFolders;
    const int step = index / kFolders;
    return QJsonObject{{"slug", QStringLiteral("folder-%1").arg(folder)},
                       {"running", true},
                       {"status", "running"},
                       {"job_kind", "digest"},
                       {"progress", QStringLiteral("Reading file %1 of 60").arg(step + 1)},
                       {"current_file", QStringLiteral("chapter-%1.pdf").arg(step + 1)},
                       {"files_done", step},
                       {"files_total", 60},
                       {"source_count", 40},
                       {"semantic_index_state", "fts_only"}};
}

// Milliseconds for all events, or -1 when they did not finish.
double applyStreamEvents(KnowledgeLibraryViewModel& model, const std::vector<QJsonObject>& events)
{
    bool done = false;
    QElapsedTimer clock;
    OwnedTask task;
    clock.start();
    task.start([&](CancelToken token) -> QCoro::Task<> {
        for (const QJsonObject& event : events)
            co_await token.task(model.jobs()->handleDigestEvent(token, event));
        done = true;
    });
    QElapsedTimer limit;
    limit.start();
    while (!done && limit.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return done ? double(clock.nsecsElapsed()) / 1e6 : -1;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("com.kavo.app.*=false"));

    std::vector<QJsonObject> events;
    events.reserve(kEvents);
    for (int i = 0; i < kEvents; ++i)
        events.push_back(streamBenchEvent(i));

    std::vector<double> perEvent;
    for (int run = 0; run < kRuns; ++run) {
        KnowledgeLibraryViewModel model;
        model.setCorpora(streamBenchFolders());
        const double total = applyStreamEvents(model, events);
        if (total < 0) {
            std::printf("stream events: did not finish\n");
            return 1;
        }
        perEvent.push_back(total / kEvents);
    }
    const double median = BenchFigures::median(perEvent);
    const double worst = BenchFigures::worst(perEvent);
    const bool ok = worst < kBudgetPerEventMs;
    std::printf("stream: %d events over %d folders: median %.4f ms per event, worst run %.4f ms per event\n", kEvents,
                kFolders, median, worst);
    std::printf("budget %.1f ms per event: %s\n", kBudgetPerEventMs, ok ? "met" : "MISSED");
    return ok ? 0 : 1;
}

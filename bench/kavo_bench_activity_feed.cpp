// The Activity Feed under load. A burst of 20,000 activity events is applied batch by batch (256
// per batch, as the stream delivers them) to a model that a shown feed follows; every event-loop
// turn is timed, budget 16 ms, until the feed has caught up. Then the full 300-row feed is re-filtered once per keystroke of a
// typed query, the list laid out again included; budget 5 ms per keystroke.
#include "BenchFigures.h"
#include "activity/ActivityFeedView.h"
#include "activity/ActivityViewModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLayout>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kFeedBurstEvents = 20000;
constexpr int kFeedBatchSize = 256;
constexpr double kFeedFrameBudgetMs = 16.0;
constexpr double kFeedKeystrokeBudgetMs = 5.0;

QString feedBurstEvent(int i)
{
    if (i % 2 == 0) {
        const int job = (i / 2) % 500;
        const char* state = i > kFeedBurstEvents - 1000 ? "completed" : "progress";
        return QStringLiteral("{\"source\":\"cron\",\"job_id\":\"job-%1\",\"state\":\"%2\",\"summary\":\"Step %3 of the nightly import\","
                              "\"seq\":%3,\"meta\":{\"rows\":\"%4\"}}")
            .arg(job)
            .arg(QLatin1String(state))
            .arg(i)
            .arg(i * 3);
    }
    return QStringLiteral("{\"source\":\"agent\",\"run_id\":\"run-%1\",\"thread_id\":\"t1\",\"state\":\"progress\","
                          "\"summary\":\"Tool: web_search %2\",\"seq\":%2,\"tags\":[\"search\"]}")
        .arg(i % 40)
        .arg(i);
}

// Each batch with everything the feed does for it before the next turn.
std::vector<double> burstTurns(ActivityViewModel& model, ActivityFeedView& feed)
{
    std::vector<double> turns;
    for (int start = 1; start <= kFeedBurstEvents; start += kFeedBatchSize) {
        QStringList batch;
        for (int i = start; i < start + kFeedBatchSize && i <= kFeedBurstEvents; ++i)
            batch << feedBurstEvent(i);
        QElapsedTimer timer;
        timer.start();
        model.applyEventBatch(batch);
        QCoreApplication::processEvents();
        feed.layout()->activate();
        turns.push_back(timer.nsecsElapsed() / 1e6);
    }
    // Rows the feed finishes after the burst count as turns too: the loop runs on (the time
    // between turns not counted) until the feed has shown every listed event, or 10 s.
    QElapsedTimer settling;
    settling.start();
    int quietTurns = 0;
    while (quietTurns < 50 && settling.elapsed() < 10000) {
        QThread::msleep(1);
        QElapsedTimer timer;
        timer.start();
        QCoreApplication::processEvents();
        turns.push_back(timer.nsecsElapsed() / 1e6);
        quietTurns = feed.hasSyncPending() ? 0 : quietTurns + 1;
    }
    return turns;
}

std::vector<double> keystrokeCosts(ActivityFeedView& feed)
{
    const QString query = QStringLiteral("import 12");
    std::vector<double> costs;
    for (int round = 0; round < 5; ++round) {
        for (qsizetype length = 1; length <= query.size(); ++length) {
            QElapsedTimer timer;
            timer.start();
            feed.setFilterText(query.left(length));
            feed.applyFilterNow();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            feed.layout()->activate();
            costs.push_back(timer.nsecsElapsed() / 1e6);
        }
        for (qsizetype length = query.size() - 1; length >= 0; --length) {
            QElapsedTimer timer;
            timer.start();
            feed.setFilterText(query.left(length));
            feed.applyFilterNow();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            feed.layout()->activate();
            costs.push_back(timer.nsecsElapsed() / 1e6);
        }
    }
    return costs;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ActivityViewModel model;
    ActivityFeedView feed(&model, QString(), {}, {}, {});
    feed.resize(460, 800);
    feed.show();
    QCoreApplication::processEvents();

    {
        // The model's own share, for comparison.
        ActivityViewModel alone;
        std::vector<double> applies;
        for (int start = 1; start <= kFeedBurstEvents; start += kFeedBatchSize) {
            QStringList batch;
            for (int i = start; i < start + kFeedBatchSize && i <= kFeedBurstEvents; ++i)
                batch << feedBurstEvent(i);
            QElapsedTimer timer;
            timer.start();
            alone.applyEventBatch(batch);
            applies.push_back(timer.nsecsElapsed() / 1e6);
        }
        std::printf("the model alone applies a batch in %.2f ms (median), %.2f ms (worst)\n", BenchFigures::median(applies),
                    BenchFigures::worst(applies));
    }
    const std::vector<double> turns = burstTurns(model, feed);
    const double worstTurn = BenchFigures::worst(turns);
    const auto over = std::count_if(turns.cbegin(), turns.cend(), [](double turn) { return turn > kFeedFrameBudgetMs; });
    std::printf("burst of %d events with the feed shown: %zu turns (%lld over budget), median %.2f ms, worst %.2f ms "
                "(budget %.0f ms): %s\n",
                kFeedBurstEvents, turns.size(), static_cast<long long>(over), BenchFigures::median(turns), worstTurn,
                kFeedFrameBudgetMs,
                worstTurn <= kFeedFrameBudgetMs ? "met" : "EXCEEDED");
    std::printf("feed holds %lld events, %lld rows\n", static_cast<long long>(model.recentItems().size()),
                static_cast<long long>(feed.rows().size()));

    const std::vector<double> keys = keystrokeCosts(feed);
    const double worstKey = BenchFigures::worst(keys);
    std::printf("re-filter of the %lld-row feed per keystroke: median %.2f ms, worst %.2f ms (budget %.0f ms): %s\n",
                static_cast<long long>(feed.rows().size()), BenchFigures::median(keys), worstKey, kFeedKeystrokeBudgetMs,
                worstKey <= kFeedKeystrokeBudgetMs ? "met" : "EXCEEDED");
    return worstTurn <= kFeedFrameBudgetMs && worstKey <= kFeedKeystrokeBudgetMs ? 0 : 1;
}

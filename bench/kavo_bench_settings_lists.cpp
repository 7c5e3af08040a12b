// The two long lists of the settings window: the This Mac pane's diary of 5,000 changes and the
// Background pane's watchlist of 1,000 targets, each loaded over loopback and shown (request,
// JSON, rows, paint). Budgets: under 100 ms each, and no main-loop pass over 16 ms meanwhile.
#include "../tests/app/ScriptedHttpServer.h"
#include "app/PreferencesViewModel.h"
#include "app/StaticBackendEndpoint.h"
#include "settings/BackgroundListBox.h"
#include "settings/HeartbeatsPrefsPane.h"
#include "settings/ThisMacPrefsPane.h"
#include "platform/OwnedTask.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QLoggingCategory>

#include <cstdio>
#include <functional>
#include <vector>

#include "BenchFigures.h"

namespace {

constexpr int kChanges = 5000;
constexpr int kTargets = 1000;
constexpr int kRuns = 5;
constexpr double kBudgetMs = 100;
constexpr double kPassBudgetMs = 16;

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray diaryBody()
{
    QJsonArray changes;
    for (int i = 0; i < kChanges; ++i) {
        changes.append(QJsonObject{{"id", QStringLiteral("change-%1").arg(i)},
                                   {"what", QStringLiteral("Dock: autohide delay %1").arg(i)},
                                   {"before", QStringLiteral("%1").arg(i % 7)},
                                   {"was_unset", i % 11 == 0},
                                   {"after", QStringLiteral("%1").arg(i % 5)},
                                   {"when", QStringLiteral("2026-12-%1T10:%2:00Z").arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                                                .arg(i % 60, 2, 10, QLatin1Char('0'))},
                                   {"verified", i % 3 != 0}});
    }
    return compact({{"changes", changes}});
}

QByteArray watchlistBody()
{
    QJsonArray targets;
    for (int i = 0; i < kTargets; ++i) {
        targets.append(QJsonObject{{"id", QStringLiteral("target-%1").arg(i)},
                                   {"url", QStringLiteral("https://example.org/pages/%1").arg(i)},
                                   {"label", QStringLiteral("Page %1").arg(i)},
                                   {"created_ts", 1766000000 + i},
                                   {"last_checked_ts", 1766050000 + i}});
    }
    return compact({{"targets", targets}});
}

struct LoadFigures
{
    double wallMs = -1;
    double worstPassMs = 0;
};

// Runs `start`, then turns the event loop until `done` holds and paints `window`; returns the wall
// time and the longest single pass of the loop (CPU time of this thread).
LoadFigures timeLoad(QWidget& window, const std::function<void()>& start, const std::function<bool()>& done)
{
    LoadFigures figures;
    QElapsedTimer clock;
    clock.start();
    start();
    while (!done() && clock.elapsed() < 30000) {
        const double before = BenchFigures::threadCpuMilliseconds();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        figures.worstPassMs = std::max(figures.worstPassMs, BenchFigures::threadCpuMilliseconds() - before);
    }
    if (!done())
        return figures;
    const double before = BenchFigures::threadCpuMilliseconds();
    window.repaint();
    QCoreApplication::processEvents();
    figures.worstPassMs = std::max(figures.worstPassMs, BenchFigures::threadCpuMilliseconds() - before);
    figures.wallMs = double(clock.nsecsElapsed()) / 1e6;
    return figures;
}

bool report(const char* what, const std::vector<LoadFigures>& runs)
{
    std::vector<double> walls;
    std::vector<double> passes;
    for (const LoadFigures& run : runs) {
        std::printf("  run: %.1f ms, pass %.2f ms\n", run.wallMs, run.worstPassMs);
        if (run.wallMs < 0) {
            std::printf("%s: did not load\n", what);
            return false;
        }
        walls.push_back(run.wallMs);
        passes.push_back(run.worstPassMs);
    }
    const double median = BenchFigures::median(walls);
    const double worstPass = BenchFigures::worst(passes);
    const bool met = median < kBudgetMs && worstPass < kPassBudgetMs;
    std::printf("%s: loaded and shown median %.1f ms, worst %.1f ms (budget %.0f ms); longest main-loop pass %.2f ms "
                "CPU (budget %.0f ms): %s\n",
                what, median, BenchFigures::worst(walls), kBudgetMs, worstPass, kPassBudgetMs, met ? "met" : "MISSED");
    return met;
}

} // namespace

int main(int argc, char** argv)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    QApplication app(argc, argv);

    const QByteArray diary = diaryBody();
    const QByteArray watchlist = watchlistBody();
    ScriptedHttpServer server([&](const ScriptedHttpServer::Request& request) {
        if (request.target.contains("this_mac/changes"))
            return ScriptedHttpServer::json(200, diary);
        if (request.target.contains("watchlist"))
            return ScriptedHttpServer::json(200, watchlist);
        if (request.target.contains("feeds"))
            return ScriptedHttpServer::json(200, R"({"feeds": []})");
        return ScriptedHttpServer::json(200, "{}");
    });
    StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("bench-token"));
    endpoint.setState(PythonBackend::State::ready());
    PreferencesViewModel preferences;
    preferences.setBackend(&endpoint);

    ThisMacPrefsPane diaryPane(&preferences, PreferencesEnvironment{});
    diaryPane.resize(640, 900);
    diaryPane.show();
    std::vector<LoadFigures> diaryRuns;
    for (int run = 0; run < kRuns; ++run) {
        bool finished = false;
        const QMetaObject::Connection connection =
            QObject::connect(&diaryPane, &ThisMacPrefsPane::changesLoadFinished, [&] { finished = true; });
        diaryRuns.push_back(timeLoad(
            diaryPane, [&] { diaryPane.loadChanges(); },
            [&] { return finished && diaryPane.changes().size() == kChanges; }));
        QObject::disconnect(connection);
    }

    HeartbeatsPrefsPane heartbeatsPane(&preferences, PreferencesEnvironment{});
    heartbeatsPane.resize(640, 900);
    heartbeatsPane.show();
    BackgroundListBox* watchlistBox = heartbeatsPane.watchlistBox();
    std::vector<LoadFigures> watchlistRuns;
    OwnedTask watchlistLoad;
    for (int run = 0; run < kRuns; ++run) {
        bool loaded = false;
        const QMetaObject::Connection connection =
            QObject::connect(watchlistBox, &BackgroundListBox::loaded, [&] { loaded = true; });
        watchlistRuns.push_back(timeLoad(
            heartbeatsPane, [&] { watchlistLoad.start([watchlistBox](CancelToken token) { return watchlistBox->load(token); }); },
            [&] { return loaded && watchlistBox->list()->count() == kTargets; }));
        QObject::disconnect(connection);
    }

    std::printf("settings lists (%d diary changes, %d watch targets), %d runs each\n", kChanges, kTargets, kRuns);
    const bool diaryMet = report("change diary", diaryRuns);
    const bool watchlistMet = report("watchlist", watchlistRuns);
    return diaryMet && watchlistMet ? 0 : 1;
}

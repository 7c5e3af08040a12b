// The two long lists of the settings window: the This Mac pane's diary of 5,000 changes and the
// Background pane's watchlist of 1,000 targets, each loaded over loopback and shown (request,
// JSON, rows, paint). Budgets: under 100 ms each, and no turn of the event loop over 16 ms
// meanwhile, nor while the rows after the first screen are made. Each list is timed on its
// pane's first showing (a new pane shown, which reads the list itself) and on reloads whose
// texts differ from the list shown.
#include "../tests/app/ScriptedHttpServer.h"
#include "app/BackendState.h"
#include "app/PreferencesViewModel.h"
#include "app/StaticBackendEndpoint.h"
#include "settings/BackgroundListBox.h"
#include "settings/HeartbeatsPrefsPane.h"
#include "settings/ThisMacPrefsPane.h"
#include "platform/OwnedTask.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>
#include <memory>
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

// `variant` changes every row's texts, so a reload of another variant shows new texts.
QByteArray diaryBody(int variant)
{
    QJsonArray changes;
    for (int i = 0; i < kChanges; ++i) {
        changes.append(QJsonObject{{"id", QStringLiteral("change-%1").arg(i)},
                                   {"what", QStringLiteral("Dock: autohide delay %1").arg(i + variant)},
                                   {"before", QStringLiteral("%1").arg(i % 7)},
                                   {"was_unset", i % 11 == 0},
                                   {"after", QStringLiteral("%1").arg((i + variant) % 5)},
                                   {"when", QStringLiteral("2026-12-%1T10:%2:00Z").arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                                                .arg(i % 60, 2, 10, QLatin1Char('0'))},
                                   {"verified", i % 3 != 0}});
    }
    return compact({{"changes", changes}});
}

QByteArray watchlistBody(int variant)
{
    QJsonArray targets;
    for (int i = 0; i < kTargets; ++i) {
        targets.append(QJsonObject{{"id", QStringLiteral("target-%1").arg(i)},
                                   {"url", QStringLiteral("https://example.org/pages/%1").arg(i)},
                                   {"label", QStringLiteral("Page %1").arg(i + variant)},
                                   {"created_ts", 1766000000 + i},
                                   {"last_checked_ts", 1766050000 + i}});
    }
    return compact({{"targets", targets}});
}

struct LoadFigures
{
    double wallMs = -1; // until the list is shown
    double cpuMs = 0;
    double worstPassMs = 0; // CPU time of the longest turn, the rows made afterwards included
};

// One turn of the event loop, as the window's own loop takes it; its CPU time on this thread.
double timedTurn(QEventLoop::ProcessEventsFlags flags)
{
    const double before = BenchFigures::threadCpuMilliseconds();
    QAbstractEventDispatcher::instance()->processEvents(flags);
    return BenchFigures::threadCpuMilliseconds() - before;
}

// Runs `start`, then turns the event loop until `done` holds and paints `window`, then goes on
// turning it until nothing is left to do for a while (rows made in later turns).
LoadFigures timeLoad(const std::function<void()>& start, const std::function<QWidget&()>& window,
                     const std::function<bool()>& done)
{
    LoadFigures figures;
    // Wakes a waiting turn now and then, so a turn never waits for good.
    QTimer wake;
    wake.start(50);
    QElapsedTimer clock;
    const double cpuBefore = BenchFigures::threadCpuMilliseconds();
    clock.start();
    {
        const double before = BenchFigures::threadCpuMilliseconds();
        start();
        figures.worstPassMs = BenchFigures::threadCpuMilliseconds() - before;
    }
    while (!done() && clock.elapsed() < 30000)
        figures.worstPassMs = std::max(figures.worstPassMs, timedTurn(QEventLoop::WaitForMoreEvents));
    if (!done())
        return figures;
    const double before = BenchFigures::threadCpuMilliseconds();
    window().repaint();
    QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents);
    figures.worstPassMs = std::max(figures.worstPassMs, BenchFigures::threadCpuMilliseconds() - before);
    figures.wallMs = double(clock.nsecsElapsed()) / 1e6;
    figures.cpuMs = BenchFigures::threadCpuMilliseconds() - cpuBefore;
    wake.stop();
    QElapsedTimer quiet;
    quiet.start();
    QElapsedTimer settling;
    settling.start();
    while (quiet.elapsed() < 100 && settling.elapsed() < 5000) {
        const double before = BenchFigures::threadCpuMilliseconds();
        const bool worked = QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents);
        figures.worstPassMs = std::max(figures.worstPassMs, BenchFigures::threadCpuMilliseconds() - before);
        if (worked)
            quiet.restart();
        else
            QThread::usleep(500);
    }
    return figures;
}

// Shows a small form once, so that fonts and the style are loaded before anything is timed, as
// they are in a running application before its settings window opens.
void warmUp()
{
    QWidget form;
    auto* column = new QVBoxLayout(&form);
    auto* scroll = new QScrollArea(&form);
    auto* box = new QGroupBox(QStringLiteral("Warm-up"));
    auto* inner = new QVBoxLayout(box);
    inner->addWidget(new QLabel(QStringLiteral("Text"), box));
    inner->addWidget(new QCheckBox(QStringLiteral("Switch"), box));
    inner->addWidget(new QPushButton(QStringLiteral("Button"), box));
    inner->addWidget(new QListWidget(box));
    scroll->setWidget(box);
    column->addWidget(scroll);
    form.resize(300, 300);
    form.show();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    form.repaint();
}

bool report(const char* what, const std::vector<LoadFigures>& runs)
{
    std::vector<double> walls;
    std::vector<double> cpus;
    std::vector<double> passes;
    for (const LoadFigures& run : runs) {
        std::printf("  run: %.1f ms (cpu %.1f), longest turn %.2f ms\n", run.wallMs, run.cpuMs, run.worstPassMs);
        if (run.wallMs < 0) {
            std::printf("%s: did not load\n", what);
            return false;
        }
        walls.push_back(run.wallMs);
        cpus.push_back(run.cpuMs);
        passes.push_back(run.worstPassMs);
    }
    const double median = BenchFigures::median(walls);
    const double worstPass = BenchFigures::worst(passes);
    const bool met = median < kBudgetMs && worstPass < kPassBudgetMs;
    std::printf("%s: loaded and shown median %.1f ms (cpu %.1f), worst %.1f ms (budget %.0f ms); longest turn median "
                "%.2f ms, worst %.2f ms CPU (budget %.0f ms): %s\n",
                what, median, BenchFigures::median(cpus), BenchFigures::worst(walls), kBudgetMs,
                BenchFigures::median(passes), worstPass, kPassBudgetMs, met ? "met" : "MISSED");
    return met;
}

} // namespace

int main(int argc, char** argv)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // "--shots DIR" saves each pane as the first run shows it and after its reload.
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype shotsAt = arguments.indexOf(QStringLiteral("--shots"));
    const QString shots = shotsAt >= 0 ? arguments.value(shotsAt + 1) : QString();
    const auto shoot = [&shots](int run, QWidget& pane, const char* name) {
        if (!shots.isEmpty() && run == 0)
            pane.grab().save(shots + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
    };
    warmUp();

    const QByteArray diaries[2] = {diaryBody(0), diaryBody(1)};
    const QByteArray watchlists[2] = {watchlistBody(0), watchlistBody(1)};
    int variant = 0;
    ScriptedHttpServer server([&](const ScriptedHttpServer::Request& request) {
        if (request.target.contains("this_mac/changes"))
            return ScriptedHttpServer::json(200, diaries[variant % 2]);
        if (request.target.contains("watchlist"))
            return ScriptedHttpServer::json(200, watchlists[variant % 2]);
        if (request.target.contains("feeds"))
            return ScriptedHttpServer::json(200, R"({"feeds": []})");
        return ScriptedHttpServer::json(200, "{}");
    });
    StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("bench-token"));
    endpoint.setState(BackendState::ready());
    // The store is read, as in the settings window: a pane shown then reads its list itself.
    PreferencesViewModel preferences;
    {
        QEventLoop wait;
        QObject::connect(&preferences, &PreferencesViewModel::loadFinished, &wait, &QEventLoop::quit);
        QTimer::singleShot(10000, &wait, &QEventLoop::quit);
        preferences.loadPreferences(&endpoint);
        wait.exec();
        if (preferences.isLoading()) {
            std::printf("preferences did not load\n");
            return 1;
        }
    }

    // The diary: each run makes and shows a new pane, as the settings window does when the pane
    // is picked, then reloads it with other texts.
    std::vector<LoadFigures> diaryFirst;
    std::vector<LoadFigures> diaryReloads;
    for (int run = 0; run < kRuns; ++run) {
        variant = 0;
        std::unique_ptr<ThisMacPrefsPane> pane;
        bool finished = false;
        const auto show = [&] {
            pane = std::make_unique<ThisMacPrefsPane>(&preferences, PreferencesEnvironment{});
            QObject::connect(pane.get(), &ThisMacPrefsPane::changesLoadFinished, [&] { finished = true; });
            pane->resize(640, 900);
            pane->show();
        };
        const auto diaryShown = [&] { return finished && pane->changes().size() == kChanges; };
        diaryFirst.push_back(timeLoad(show, [&]() -> QWidget& { return *pane; }, diaryShown));
        shoot(run, *pane, "diary-first");
        variant = 1;
        finished = false;
        diaryReloads.push_back(timeLoad([&] { pane->loadChanges(); }, [&]() -> QWidget& { return *pane; }, diaryShown));
        shoot(run, *pane, "diary-reload");
        if (!shots.isEmpty() && run == 0) {
            pane->findChild<QScrollArea*>()->verticalScrollBar()->setValue(600);
            QCoreApplication::processEvents();
            shoot(run, *pane, "diary-scrolled");
        }
    }

    // The watchlist, the same way.
    std::vector<LoadFigures> watchlistFirst;
    std::vector<LoadFigures> watchlistReloads;
    for (int run = 0; run < kRuns; ++run) {
        variant = 0;
        std::unique_ptr<HeartbeatsPrefsPane> pane;
        bool loaded = false;
        const auto show = [&] {
            pane = std::make_unique<HeartbeatsPrefsPane>(&preferences, PreferencesEnvironment{});
            QObject::connect(pane->watchlistBox(), &BackgroundListBox::loaded, [&] { loaded = true; });
            pane->resize(640, 900);
            pane->show();
        };
        const auto watchlistShown = [&] { return loaded && pane->watchlistBox()->list()->count() == kTargets; };
        watchlistFirst.push_back(timeLoad(show, [&]() -> QWidget& { return *pane; }, watchlistShown));
        shoot(run, *pane, "watchlist-first");
        variant = 1;
        loaded = false;
        OwnedTask reload;
        BackgroundListBox* box = pane->watchlistBox();
        watchlistReloads.push_back(timeLoad([&] { reload.start([box](CancelToken token) { return box->load(token); }); },
                                            [&]() -> QWidget& { return *pane; }, watchlistShown));
        shoot(run, *pane, "watchlist-reload");
    }

    std::printf("settings lists (%d diary changes, %d watch targets), %d runs each\n", kChanges, kTargets, kRuns);
    bool met = report("change diary, first showing", diaryFirst);
    met = report("change diary, reload with new texts", diaryReloads) && met;
    met = report("watchlist, first showing", watchlistFirst) && met;
    met = report("watchlist, reload with new texts", watchlistReloads) && met;
    return met ? 0 : 1;
}

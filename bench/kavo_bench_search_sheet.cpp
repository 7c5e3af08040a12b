// The global search sheet with a 2,000-hit reply: the time from the reply's arrival to a
// repainted sheet showing the hits (JSON decoding, the role filter, the list model's reset, the
// first batch of row measurements and the paint), the time of a role switch to its repaint, and
// the longest event-loop pass while the list measures the remaining rows a batch at a time.
// Budget: 16 ms each (one frame).
#include "../tests/app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "platform/UserDefaults.h"
#include "window/search/SearchAllView.h"
#include "window/search/SearchResultListModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QRect>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

#include "BenchFigures.h"

namespace {

constexpr int kHits = 2000;
constexpr int kRuns = 15;
constexpr double kBudgetMs = 16.0;

QByteArray searchReplyBody()
{
    QJsonArray hits;
    const QString words = QStringLiteral("the quarterly report mentions revenue growth in the northern region and a "
                                         "plan to revisit pricing before the next review ");
    for (int i = 0; i < kHits; ++i) {
        hits.append(QJsonObject{{"thread_id", QStringLiteral("thread-%1").arg(i % 400)},
                                {"title", QStringLiteral("Planning conversation %1").arg(i % 400)},
                                {"message_index", i % 50},
                                {"role", i % 2 ? "assistant" : "user"},
                                {"snippet", QStringLiteral("…") + words.repeated(1 + i % 2).left(170) + QStringLiteral("…")}});
    }
    return QJsonDocument(hits).toJson(QJsonDocument::Compact);
}

} // namespace

int main(int argc, char* argv[])
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("com.kavo.app.*=false"));

    const QByteArray body = searchReplyBody();
    ScriptedHttpServer server([&](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::json(200, body); });
    StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("bench-token"));
    UserDefaults defaults(home.filePath(QStringLiteral("defaults.json")));
    QNetworkAccessManager session;

    SearchAllView view(&endpoint, {}, nullptr, &defaults, &session);
    view.resize(640, 520);
    view.show();
    QApplication::processEvents();

    QElapsedTimer clock;
    QObject::connect(&session, &QNetworkAccessManager::finished, &view, [&clock] { clock.start(); });

    std::vector<double> replies;
    std::vector<double> switches;
    std::vector<double> passes;
    std::vector<double> longestPasses;
    std::vector<double> settled;
    // Event-loop passes until the list has measured every row (a batch per pass); each pass's
    // length is what the GUI thread is busy at a stretch.
    const auto drainBatches = [&] {
        QElapsedTimer whole;
        whole.start();
        int quiet = 0;
        for (int pass = 0; pass < 200 && quiet < 3; ++pass) {
            QElapsedTimer one;
            one.start();
            QApplication::processEvents();
            const double ms = one.nsecsElapsed() / 1e6;
            passes.push_back(ms);
            quiet = ms < 0.3 ? quiet + 1 : 0;
        }
        settled.push_back(whole.nsecsElapsed() / 1e6);
        longestPasses.push_back(BenchFigures::worst(passes));
        passes.clear();
    };
    // Run 0 warms fonts and caches up and is not counted.
    for (int run = 0; run <= kRuns; ++run) {
        if (run == 1) {
            replies.clear();
            switches.clear();
            longestPasses.clear();
            settled.clear();
        }
        // A different query each time, so every reply is a new set of hits.
        view.state()->setQuery(QStringLiteral("report %1").arg(run));
        view.state()->performSearch(false);
        QElapsedTimer limit;
        limit.start();
        while (view.state()->isSearching() && limit.elapsed() < 30000)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // The list's delayed layout measures the first batch of rows; then the frame.
        QApplication::processEvents();
        view.repaint();
        replies.push_back(clock.nsecsElapsed() / 1e6);
        const QRect first = view.resultList()->visualRect(view.resultModel()->index(0));
        if (view.resultModel()->rowCount() != kHits || first.height() <= 0) {
            std::fprintf(stderr, "the sheet shows %d hits, not %d\n", view.resultModel()->rowCount(), kHits);
            return 2;
        }
        drainBatches();

        for (SearchRoleFilter role : {SearchRoleFilter::user, SearchRoleFilter::assistant, SearchRoleFilter::all}) {
            QElapsedTimer timer;
            timer.start();
            view.state()->setRoleFilter(role);
            QApplication::processEvents();
            view.repaint();
            switches.push_back(timer.nsecsElapsed() / 1e6);
            drainBatches();
        }
    }

    const double replyMs = BenchFigures::median(replies);
    const double switchMs = BenchFigures::median(switches);
    const double longestPass = BenchFigures::median(longestPasses);
    std::printf("reply of %d hits to the first painted frame: median %6.2f ms  worst %6.2f ms\n", kHits, replyMs,
                BenchFigures::worst(replies));
    std::printf("role switch to the first painted frame:      median %6.2f ms  worst %6.2f ms\n", switchMs,
                BenchFigures::worst(switches));
    std::printf("remaining rows measured in the background:   median %6.2f ms; longest event-loop pass: median %.2f ms, "
                "worst %.2f ms\n",
                BenchFigures::median(settled), longestPass, BenchFigures::worst(longestPasses));
    const bool ok = replyMs < kBudgetMs && switchMs < kBudgetMs && longestPass < kBudgetMs;
    std::printf("budget %.0f ms: %s\n", kBudgetMs, ok ? "met" : "MISSED");
    return ok ? 0 : 1;
}

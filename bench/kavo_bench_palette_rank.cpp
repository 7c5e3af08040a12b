// Cost of the command palette's re-ranking on each keystroke: the 16 actions and 200 of 10,000
// conversations, typed one character at a time ("search conv"), plus an accented query and an
// in-order letter query. The budget is 2 ms per keystroke.
#include "window/CommandPaletteRanking.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "BenchFigures.h"

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QList<PaletteAction> actions;
    for (int index = 0; index < 16; ++index) {
        actions.append(PaletteAction{QStringLiteral("action-%1").arg(index), QStringLiteral("Toggle Something %1").arg(index),
                                     QStringLiteral("Subtitle"), QStringLiteral("gearshape"),
                                     {QStringLiteral("search"), QStringLiteral("pane"), QStringLiteral("workspace")},
                                     std::nullopt, {}});
    }
    QList<Conversation> conversations;
    for (int index = 0; index < 10000; ++index) {
        conversations.append(Conversation{QStringLiteral("thread-%1").arg(index),
                                          QStringLiteral("Café planning and research notes %1").arg(index),
                                          QStringLiteral("2026-11-01T10:15:00Z")});
    }
    bool ok = true;
    for (const QString& query : {QStringLiteral("search conv"), QStringLiteral("caf\u00e9 plan"), QStringLiteral("tgsmth")}) {
        std::vector<double> times;
        for (int round = -3; round < 20; ++round) {
            for (int length = 1; length <= query.size(); ++length) {
                QElapsedTimer timer;
                timer.start();
                const QList<PaletteItem> ranked = CommandPaletteRanking::rankedItems(actions, conversations, query.left(length));
                if (round >= 0)
                    times.push_back(timer.nsecsElapsed() / 1e6);
                if (ranked.size() > 216)
                    return 2;
            }
        }
        const double median = BenchFigures::median(times);
        const double worst = BenchFigures::worst(times);
        std::sort(times.begin(), times.end());
        const double p95 = times[size_t(0.95 * double(times.size() - 1))];
        const bool fits = p95 < 2.0;
        ok = ok && fits;
        std::printf("query \"%s\": per keystroke median %.3f ms, 95th percentile %.3f ms, worst %.3f ms (budget 2 ms) %s\n",
                    query.toUtf8().constData(), median, p95, worst, fits ? "ok" : "OVER");
    }
    return ok ? 0 : 1;
}

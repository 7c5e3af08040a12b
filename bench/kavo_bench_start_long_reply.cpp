// The application started on a home whose conversation ends in a long reply: 140,000 characters
// of "*a", "**a" or "~~a" (many styled runs in few characters), or a 20,000-row table. Each
// home is made by a first launch (not timed: it leaves the home as a user's restart finds it,
// the stand-in's store with its one conversation), the reply is written into that conversation's
// store, and the real `kavo` is launched again several times; the probe loaded into it
// (startup/StartupPaintProbe.cpp) ticks a 10 ms timer on its GUI thread. Reported per reply:
// the longest gap between two ticks from the event loop's first turn to the main window's first
// paint, paint included (what the boot panel and then the window show as a freeze; budget
// 100 ms), and the same over the 3 s after that paint. Medians and worst of the launches; exits
// non-zero when a median is over budget. One argument runs only the replies whose name holds it.
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QString>

#include <sqlite3.h>

#include <cstdio>
#include <utility>
#include <vector>

#include "BenchAppLaunch.h"
#include "BenchFigures.h"
#include "BenchTexts.h"

namespace {

using BenchFigures::median;
using BenchFigures::worst;

constexpr double kStartStallBudgetMs = 100;
constexpr int kStartRuns = 5;
constexpr int kLaunchTimeoutMs = 60000;
constexpr int kWatchedAfterPaintMs = 3000;

QString startTable(int rows)
{
    QString text = QStringLiteral("| Name | Size | State |\n|---|---:|---|\n");
    for (int i = 0; i < rows; ++i)
        text += QStringLiteral("| file-%1 | %2 KB | **ok** |\n").arg(i).arg(i % 977);
    return text;
}

// A question and `reply` added to every conversation of the stand-in's store (a fresh store
// holds one), as the backend stores a finished turn.
bool storeReply(const QString& home, const QString& reply)
{
    sqlite3* db = nullptr;
    const QByteArray path = QDir(home).filePath(QStringLiteral(".kavo/standin.db")).toUtf8();
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    sqlite3_busy_timeout(db, 10000);
    bool stored = true;
    const QByteArray stamp = QDateTime::currentDateTime().toString(QStringLiteral("h:mm AP")).toUtf8();
    for (const auto& [role, content] : {std::pair{"user", QStringLiteral("Show me the whole thing.")}, std::pair{"assistant", reply}}) {
        sqlite3_stmt* insert = nullptr;
        stored = stored
                 && sqlite3_prepare_v2(db,
                                       "INSERT INTO chat_messages (thread_id, role, content, timestamp, created_at)"
                                       " SELECT id, ?, ?, ?, strftime('%s', 'now') FROM chat_conversations",
                                       -1, &insert, nullptr)
                        == SQLITE_OK;
        const QByteArray text = content.toUtf8();
        if (stored) {
            sqlite3_bind_text(insert, 1, role, -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 2, text.constData(), int(text.size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 3, stamp.constData(), int(stamp.size()), SQLITE_STATIC);
            stored = sqlite3_step(insert) == SQLITE_DONE && sqlite3_changes(db) > 0;
        }
        sqlite3_finalize(insert);
    }
    sqlite3_close(db);
    return stored;
}

struct StartGaps
{
    std::vector<double> beforePaint;
    std::vector<double> afterPaint;
    bool complete = true;
};

StartGaps startWith(const QString& kavo, const QString& folder, const QString& reply)
{
    StartGaps gaps;
    const BenchAppHome home;
    const StartupLauncher launcher(folder, home.environment());
    const QString mainWindow = QStringLiteral("KavoMainWindow");
    gaps.complete = home.prepared() && launcher.paintRun(kavo, mainWindow, kLaunchTimeoutMs, 0).paints.contains(mainWindow)
                    && storeReply(home.path(), reply);
    StartupLauncher::Wait wait;
    wait.until = QStringLiteral("gap-after");
    wait.extra.insert(QStringLiteral("KAVO_STARTUP_PROBE_GAPS_UNTIL"), mainWindow);
    wait.extra.insert(QStringLiteral("KAVO_STARTUP_PROBE_GAPS_AFTER_MS"), QString::number(kWatchedAfterPaintMs));
    for (int run = 0; run < kStartRuns && gaps.complete; ++run) {
        const StartupLaunch launch = launcher.run(kavo, wait, kLaunchTimeoutMs);
        gaps.complete = launch.paints.contains(QStringLiteral("gap")) && launch.paints.contains(QStringLiteral("gap-after"));
        gaps.beforePaint.push_back(launch.paints.value(QStringLiteral("gap")));
        gaps.afterPaint.push_back(launch.paints.value(QStringLiteral("gap-after")));
    }
    return gaps;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const QString folder = QCoreApplication::applicationDirPath();
    const QString kavo = QDir(folder).filePath(QStringLiteral("../kavo"));
    const std::vector<std::pair<const char*, QString>> replies{
        {"140,000 characters of *a", BenchTexts::repeated(QStringLiteral("*a"), 140'000)},
        {"140,000 characters of **a", BenchTexts::repeated(QStringLiteral("**a"), 140'000)},
        {"140,000 characters of ~~a", BenchTexts::repeated(QStringLiteral("~~a"), 140'000)},
        {"20,000-row table", startTable(20'000)},
    };
    std::printf("a launched kavo whose conversation ends in a long reply, %d launches each; budget: the GUI thread "
                "answers within %.0f ms until the main window's first paint\n",
                kStartRuns, kStartStallBudgetMs);
    for (const auto& [name, reply] : replies) {
        if (!only.isEmpty() && !QString::fromUtf8(name).contains(only))
            continue;
        const StartGaps gaps = startWith(kavo, folder, reply);
        if (!gaps.complete) {
            std::printf("%-28s a launch did not paint its main window or note its gaps\n", name);
            BenchFigures::budgets().check(false, name);
            continue;
        }
        std::printf("%-28s longest GUI gap to the first paint: median %5.0f ms, worst %5.0f ms; in the %d s after it: "
                    "median %5.0f ms, worst %5.0f ms\n",
                    name, median(gaps.beforePaint), worst(gaps.beforePaint), kWatchedAfterPaintMs / 1000,
                    median(gaps.afterPaint), worst(gaps.afterPaint));
        std::fflush(stdout);
        BenchFigures::budgets().checkAtMost(median(gaps.beforePaint), kStartStallBudgetMs, name);
    }
    return BenchFigures::budgets().exitStatus();
}

// A conversation open at start whose last reply is long: 140,000 characters of "*a", "**a" or
// "~~a" (many styled runs in few characters), or a 20,000-row table. As at a start, the history
// reaches the transcript while its window is still hidden (the boot panel shows meanwhile), then
// the window is shown at its own size and paints the reply, rendered further turn by turn until
// it is shown whole. Reported: the longest gap between the ticks of a 10 ms timer on the GUI
// thread from the history's arrival until then (what the boot panel and then the window show as
// a freeze; budget 100 ms), the same before the window shows, and the GUI thread's CPU time.
// Median and worst of several runs, each on a list of its own. Runs offscreen; exits non-zero
// when a budget is missed. One argument runs only the texts whose name holds it.
#include "chat/bubbles/MessageBubble.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatMessageList.h"
#include "chat/transcript/ChatTranscriptRowContent.h"
#include "text/MarkdownRenderCache.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "BenchEventLoop.h"
#include "BenchFigures.h"
#include "BenchGuiProcess.h"
#include "BenchTexts.h"

namespace {

using BenchEventLoop::turnUntil;
using BenchFigures::median;
using BenchFigures::threadCpuMilliseconds;
using BenchFigures::worst;

constexpr qint64 kStartStallBudgetMs = 100;
constexpr int kStartRuns = 3;
constexpr int kStartTimeoutMs = 300000;
// How long the window stays hidden after the history arrives: the boot panel's least time on screen.
constexpr int kHiddenMs = 600;

QString startTable(int rows)
{
    QString text = QStringLiteral("| Name | Size | State |\n|---|---:|---|\n");
    for (int i = 0; i < rows; ++i)
        text += QStringLiteral("| file-%1 | %2 KB | **ok** |\n").arg(i).arg(i % 977);
    return text;
}

// Notes the first paint of a widget after it is armed.
class StartPaintWatch : public QObject
{
public:
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};

struct StartFigures
{
    double longestGapMs = 0;
    double hiddenGapMs = 0;
    double guiCpuMs = 0;
    bool finished = false;
};

StartFigures openAtStart(const QString& reply)
{
    QTimer ticker;
    ticker.setInterval(10);
    QElapsedTimer wall;
    qint64 lastTick = 0;
    qint64 longest = 0;
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] {
        const qint64 now = wall.elapsed();
        longest = std::max(longest, now - lastTick);
        lastTick = now;
    });

    ChatViewModel model;
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto* list = new ChatMessageList(&model, &window);
    column->addWidget(list);
    MessageBubble::Fields base;
    base.renderCache = list->renderCache();
    list->setRowContentFactory(ChatTranscriptRowContent::factory(base, list->rowActions(), {}));
    StartPaintWatch watch;
    list->viewport()->installEventFilter(&watch);
    QCoreApplication::processEvents();

    const ChatMessage answer(reply, false, BubbleType::agent);
    const QList<ChatMessage> history{ChatMessage(QStringLiteral("Show me the whole thing."), true, BubbleType::user),
                                     answer};
    StartFigures figures;
    wall.start();
    ticker.start();
    const double cpuBefore = threadCpuMilliseconds();
    model.setMessages(history);
    model.refreshMaterializedBubbleIDs();
    turnUntil([] { return false; }, kHiddenMs);
    figures.hiddenGapMs = double(std::max(longest, wall.elapsed() - lastTick));
    window.resize(1180, 760);
    window.show();
    const QUuid id = answer.id();
    figures.finished = turnUntil([&] { return watch.painted && !list->renderCache()->isCatchingUp(id); }, kStartTimeoutMs);
    turnUntil([] { return false; }, 100);
    ticker.stop();
    figures.guiCpuMs = threadCpuMilliseconds() - cpuBefore;
    figures.longestGapMs = double(std::max(longest, wall.elapsed() - lastTick));
    return figures;
}

} // namespace

int main(int argc, char* argv[])
{
    BenchGuiProcess process(argc, argv);
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const std::vector<std::pair<const char*, QString>> replies{
        {"140,000 characters of *a", BenchTexts::repeated(QStringLiteral("*a"), 140'000)},
        {"140,000 characters of **a", BenchTexts::repeated(QStringLiteral("**a"), 140'000)},
        {"140,000 characters of ~~a", BenchTexts::repeated(QStringLiteral("~~a"), 140'000)},
        {"20,000-row table", startTable(20'000)},
    };
    std::printf("budget: the GUI thread answers within %lld ms from the history's arrival to the reply shown whole\n",
                static_cast<long long>(kStartStallBudgetMs));
    bool ok = true;
    for (const auto& [name, reply] : replies) {
        if (!only.isEmpty() && !QString::fromUtf8(name).contains(only))
            continue;
        std::vector<double> gaps, hidden, cpu;
        bool finished = true;
        for (int run = 0; run < kStartRuns; ++run) {
            const StartFigures figures = openAtStart(reply);
            gaps.push_back(figures.longestGapMs);
            hidden.push_back(figures.hiddenGapMs);
            cpu.push_back(figures.guiCpuMs);
            finished = finished && figures.finished;
        }
        const bool met = finished && median(gaps) <= double(kStartStallBudgetMs);
        std::printf("%-28s longest GUI gap median %6.0f ms, worst %6.0f ms (while hidden %6.0f ms); GUI CPU %7.0f ms: %s\n",
                    name, median(gaps), worst(gaps), median(hidden), median(cpu),
                    !finished ? "STUCK" : met ? "met" : "MISSED");
        std::fflush(stdout);
        ok = ok && met;
    }
    return ok ? 0 : 1;
}

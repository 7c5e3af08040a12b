// Cost of rendering message Markdown, side by side with Qt's own Markdown import
// (QTextDocument::setMarkdown) on the same inputs in the same run, ratios printed (ours / Qt's,
// below 1 is faster): a full render plus layout at a bubble's width of a 20,000-character reply,
// of its tables alone and of a 10,000-message conversation; one streaming update of the reply
// against Qt's re-import (the budget is 4 ms); then the render cache and pre-rendered fragments.
// Wall and this thread's CPU time are both reported; the ratio is of CPU time, which a crowded
// machine inflates less. One argument (reply, tables, conversation, streaming, cache, paragraph) runs
// only that part, for profiling.
#include "text/MarkdownRenderCache.h"
#include "text/MarkdownRenderer.h"
#include "text/SelectableTextHost.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QUuid>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "BenchFigures.h"
#include "BenchTexts.h"

namespace {

using BenchFigures::median;
using BenchFigures::worst;
using BenchFigures::residentMegabytes;
using BenchFigures::threadCpuMilliseconds;

const MarkdownColors kColors{QColor(20, 20, 20), QColor(0, 90, 200), QColor(0, 0, 0, 26)};

QString section(int i)
{
    return QStringLiteral(
               "## Step %1\n\nThe **build** of module %1 finished; see `build/log-%1.txt` and ~/Projects/kavo/notes-%1.md "
               "for the details, or [the guide](https://example.com/guide/%1).\nIt took *longer* than ~~expected~~ usual.\n\n"
               "- [x] compile module %1\n- [ ] sign module %1\n  1. nested step\n\n> Keep the changelog current.\n\n"
               "| Target | Time | Result |\n|---|---:|---|\n| core-%1 | 41 s | ok |\n| tests-%1 | 2 min | **3 failed** |\n\n"
               "```sh\nninja -C build-%1\nctest --output-on-failure\n```\n\n")
        .arg(i);
}

QString longReply(int characters)
{
    QString text;
    for (int i = 0; text.size() < characters; ++i)
        text += section(i);
    return text.left(characters);
}

// Only the tables of the reply's sections, the costliest blocks to lay out.
QString tablesOnly(int count)
{
    QString text;
    for (int i = 0; i < count; ++i) {
        text += QStringLiteral("| Target | Time | Result |\n|---|---:|---|\n| core-%1 | 41 s | ok |\n"
                               "| tests-%1 | 2 min | **3 failed** |\n\n")
                    .arg(i);
    }
    return text;
}

constexpr qreal kBubbleWidth = 560;

void layOut(QTextDocument& document)
{
    document.setTextWidth(kBubbleWidth);
    document.documentLayout()->documentSize();
}

// One stage's time summed over the inputs of a round: wall and this thread's CPU.
struct StageTime
{
    double wall = 0;
    double cpu = 0;
};

class StageClock
{
public:
    void start()
    {
        m_timer.start();
        m_cpu = threadCpuMilliseconds();
    }
    // Adds the time since start() to `stage` and starts again.
    void addTo(StageTime& stage)
    {
        stage.wall += m_timer.nsecsElapsed() / 1e6;
        stage.cpu += threadCpuMilliseconds() - m_cpu;
        start();
    }

private:
    QElapsedTimer m_timer;
    double m_cpu = 0;
};

struct SideBySide
{
    std::vector<StageTime> oursBuild, oursLayout, qtBuild, qtLayout;
};

// Ours: parse, style and write the document; Qt's: setMarkdown. Then each laid out.
void renderOurs(const QString& text, StageTime& build, StageTime& layout)
{
    StageClock clock;
    clock.start();
    const auto document = renderMarkdown(text, kColors).toDocument();
    clock.addTo(build);
    layOut(*document);
    clock.addTo(layout);
}

void renderQt(const QString& text, StageTime& build, StageTime& layout)
{
    StageClock clock;
    clock.start();
    QTextDocument document;
    document.setDocumentMargin(0);
    document.setMarkdown(text);
    clock.addTo(build);
    layOut(document);
    clock.addTo(layout);
}

// Each input is rendered by both in turn, which of them goes first alternating, so that a
// change of load on the shared machine falls on both alike instead of on one whole pass.
SideBySide renderBoth(const std::vector<QString>& texts, int rounds)
{
    SideBySide figures;
    for (int round = 0; round < rounds; ++round) {
        StageTime oursBuild, oursLayout, qtBuild, qtLayout;
        for (size_t i = 0; i < texts.size(); ++i) {
            if ((size_t(round) + i) % 2 == 0) {
                renderOurs(texts[i], oursBuild, oursLayout);
                renderQt(texts[i], qtBuild, qtLayout);
            } else {
                renderQt(texts[i], qtBuild, qtLayout);
                renderOurs(texts[i], oursBuild, oursLayout);
            }
        }
        figures.oursBuild.push_back(oursBuild);
        figures.oursLayout.push_back(oursLayout);
        figures.qtBuild.push_back(qtBuild);
        figures.qtLayout.push_back(qtLayout);
    }
    return figures;
}

std::vector<double> wallTimes(const std::vector<StageTime>& stages)
{
    std::vector<double> times;
    for (const StageTime& stage : stages)
        times.push_back(stage.wall);
    return times;
}

std::vector<double> cpuTimes(const std::vector<StageTime>& stages)
{
    std::vector<double> times;
    for (const StageTime& stage : stages)
        times.push_back(stage.cpu);
    return times;
}

std::vector<StageTime> sums(const std::vector<StageTime>& a, const std::vector<StageTime>& b)
{
    std::vector<StageTime> total;
    for (size_t i = 0; i < a.size(); ++i)
        total.push_back({a[i].wall + b[i].wall, a[i].cpu + b[i].cpu});
    return total;
}

// One stage's medians, wall and CPU, ours against Qt's; returns the CPU ratio.
double printStage(const char* stage, const std::vector<StageTime>& ours, const std::vector<StageTime>& qt)
{
    const double oursCpu = median(cpuTimes(ours));
    const double qtCpu = median(cpuTimes(qt));
    std::printf("  %-22s ours %9.3f ms (cpu %9.3f)   Qt %9.3f ms (cpu %9.3f)   %5.2fx", stage, median(wallTimes(ours)),
                oursCpu, median(wallTimes(qt)), qtCpu, oursCpu / qtCpu);
    return oursCpu / qtCpu;
}

// Prints one line per stage and returns whether the full render plus layout is at most Qt's.
bool printSideBySide(const char* label, const SideBySide& f)
{
    std::printf("%s\n", label);
    printStage("parse + build", f.oursBuild, f.qtBuild);
    std::printf("\n");
    printStage("layout at 560 pt", f.oursLayout, f.qtLayout);
    std::printf("\n");
    const bool within = printStage("full render + layout", sums(f.oursBuild, f.oursLayout), sums(f.qtBuild, f.qtLayout)) <= 1;
    std::printf("  %s\n", within ? "at most Qt's" : "SLOWER than Qt's");
    return within;
}

// Heap in use, in megabytes.
double heapMegabytes()
{
    return double(mallinfo2().uordblks) / (1024.0 * 1024.0);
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

    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const auto runs = [&only](const char* part) { return only.isEmpty() || only == QLatin1String(part); };

    const QString reply = longReply(20000);
    bool ok = true;

    // Side by side with Qt's import: the reply, its tables, a conversation.
    if (runs("reply"))
        ok = printSideBySide("20,000-character reply", renderBoth({reply}, 15)) && ok;
    if (runs("tables"))
        ok = printSideBySide("tables alone (40 tables)", renderBoth({tablesOnly(40)}, 15)) && ok;
    if (runs("conversation")) {
        std::vector<QString> conversation;
        for (int i = 0; i < 10000; ++i)
            conversation.push_back(i % 5 == 0 ? section(i) : QStringLiteral("Reply %1 with **bold** and `code`.").arg(i));
        ok = printSideBySide("10,000-message conversation", renderBoth(conversation, 3)) && ok;
    }

    // One streaming update of the reply past 18,000 characters, laid out again, against Qt's
    // re-import of the whole text and its layout.
    if (runs("streaming")) {
        MarkdownRenderer renderer(kColors);
        renderer.document()->setTextWidth(kBubbleWidth);
        QTextDocument qt;
        qt.setDocumentMargin(0);
        qt.setTextWidth(kBubbleWidth);
        std::vector<double> ours;
        std::vector<double> theirs;
        for (int length = 40; length <= reply.size(); length += 37) {
            QElapsedTimer timer;
            timer.start();
            renderer.update(reply.left(length));
            renderer.document()->documentLayout()->documentSize();
            const double oursMs = timer.nsecsElapsed() / 1e6;
            if (length <= 18000)
                continue;
            ours.push_back(oursMs);
            timer.restart();
            qt.setMarkdown(reply.left(length));
            qt.documentLayout()->documentSize();
            theirs.push_back(timer.nsecsElapsed() / 1e6);
        }
        const double speedup = median(theirs) / median(ours);
        const bool fastEnough = speedup >= 20;
        ok = ok && fastEnough;
        std::printf("%-34s ours %7.3f ms   Qt %7.3f ms   Qt / ours %6.1fx  %s\n", "streaming update + layout",
                    median(ours), median(theirs), speedup, fastEnough ? "at least 20x" : "UNDER 20x");
    }

    // Streaming: the reply grows by the engine's flushes (a few dozen characters each); time
    // the updates once the text is past 18,000 characters.
    if (runs("streaming")) {
        MarkdownRenderer renderer(kColors);
        std::vector<double> late;
        for (int length = 40; length <= reply.size(); length += 37) {
            QElapsedTimer timer;
            timer.start();
            renderer.update(reply.left(length));
            const double ms = timer.nsecsElapsed() / 1e6;
            if (length > 18000)
                late.push_back(ms);
        }
        const bool within = median(late) < 4;
        ok = ok && within;
        std::printf("%-34s median %7.3f ms  worst %7.3f ms  %s\n", "streaming update (20,000 chars)", median(late),
                    worst(late), within ? "within 4 ms" : "OVER 4 ms");
        QElapsedTimer layout;
        renderer.document()->setTextWidth(560);
        renderer.document()->documentLayout()->documentSize();
        layout.start();
        renderer.update(reply + QStringLiteral(" more words"));
        renderer.document()->documentLayout()->documentSize();
        std::printf("%-34s %7.3f ms\n", "streaming update + relayout", layout.nsecsElapsed() / 1e6);
    }

    // The same stream shown in a message text: each update re-measures the bubble's height.
    if (runs("streaming")) {
        MarkdownRenderer renderer(kColors);
        renderer.update(reply.left(18000));
        SelectableTextHost host;
        host.setDocument(renderer.sharedDocument());
        host.resize(560, 400);
        host.show();
        QApplication::processEvents();
        host.heightForWidth(560);
        std::vector<double> updates;
        for (int length = 18000; length <= reply.size(); length += 37) {
            QElapsedTimer timer;
            timer.start();
            renderer.update(reply.left(length));
            host.heightForWidth(560);
            updates.push_back(timer.nsecsElapsed() / 1e6);
        }
        const bool within = median(updates) < 4;
        ok = ok && within;
        std::printf("%-34s median %7.3f ms  worst %7.3f ms  %s\n", "shown update + height (20,000)", median(updates),
                    worst(updates), within ? "within 4 ms" : "OVER 4 ms");
    }

    // A full rendering of the whole reply, and laying it out at a bubble's width.
    if (runs("reply")) {
        std::vector<double> parse;
        std::vector<double> render;
        std::vector<double> layout;
        for (int i = 0; i < 15; ++i) {
            QElapsedTimer timer;
            timer.start();
            const MarkdownRendering blocks = renderMarkdown(reply, kColors);
            parse.push_back(timer.nsecsElapsed() / 1e6);
            const auto document = blocks.toDocument();
            render.push_back(timer.nsecsElapsed() / 1e6);
            timer.restart();
            document->setTextWidth(560);
            document->documentLayout()->documentSize();
            layout.push_back(timer.nsecsElapsed() / 1e6);
        }
        std::printf("%-34s median %7.3f ms  worst %7.3f ms\n", "full parse and style (20,000 chars)", median(parse), worst(parse));
        std::printf("%-34s median %7.3f ms  worst %7.3f ms\n", "full render (20,000 chars)", median(render), worst(render));
        std::printf("%-34s median %7.3f ms  worst %7.3f ms\n", "layout at 560 pt", median(layout), worst(layout));
    }

    // A 10,000-message conversation through the cache: each message rendered once; the rows
    // near the viewport are asked for again on every paint and must come from the cache.
    if (runs("cache")) {
        MarkdownRenderCache cache(20000);
        std::vector<QUuid> ids(10000);
        std::vector<QString> texts(10000);
        for (int i = 0; i < 10000; ++i) {
            ids[size_t(i)] = QUuid::createUuid();
            texts[size_t(i)] = i % 5 == 0 ? section(i) : QStringLiteral("Reply %1 with **bold** and `code`.").arg(i);
        }
        const double heapBefore = heapMegabytes();
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < 10000; ++i)
            cache.document(ids[size_t(i)], texts[size_t(i)], kColors);
        const double heapKept = heapMegabytes() - heapBefore;
        const double all = timer.nsecsElapsed() / 1e6;
        timer.restart();
        for (int round = 0; round < 100; ++round) {
            for (int i = 9980; i < 10000; ++i)
                cache.document(ids[size_t(i)], texts[size_t(i)], kColors);
        }
        const double hits = timer.nsecsElapsed() / 1e6 / 100;
        std::printf("%-34s %7.1f ms (%d renders)\n", "render 10,000 messages", all, cache.fullRenderCount());
        std::printf("%-34s %7.1f MB heap  (%.1f MB resident)\n", "all 10,000 renderings kept", heapKept, residentMegabytes());
        std::printf("%-34s %7.3f ms\n", "20 visible rows from the cache", hits);
        timer.restart();
        for (int i = 9980; i < 10000; ++i) {
            const auto document = cache.document(ids[size_t(i)], texts[size_t(i)], kColors);
            document->setTextWidth(560);
            document->documentLayout()->documentSize();
        }
        std::printf("%-34s %7.3f ms\n", "layout of the 20 tail rows", timer.nsecsElapsed() / 1e6);
    }

    // What keeping every message's rendering as a pre-rendered fragment costs.
    if (runs("cache")) {
        const double before = heapMegabytes();
        QElapsedTimer timer;
        timer.start();
        std::vector<QTextDocumentFragment> fragments;
        fragments.reserve(10000);
        for (int i = 0; i < 10000; ++i) {
            const QString text = i % 5 == 0 ? section(i) : QStringLiteral("Reply %1 with **bold** and `code`.").arg(i);
            fragments.push_back(renderMarkdownAttributedString(text, kColors.text, kColors.link, kColors.codeBackground));
        }
        std::printf("%-34s %7.1f ms  %.1f MB heap\n", "10,000 pre-rendered fragments", timer.nsecsElapsed() / 1e6,
                    heapMegabytes() - before);
    }
    // A reply of one long paragraph without white space (2 MB of base64), rendered by the render
    // cache's slices into one document laid out at a bubble's width after each, against Qt's
    // one-shot import of the whole: a growing paragraph's cost stays linear in its length.
    if (runs("paragraph")) {
        const QString text = BenchTexts::base64(2'000'000);
        std::vector<double> grown, oneShot;
        for (int round = 0; round < 3; ++round) {
            const double started = threadCpuMilliseconds();
            MarkdownRenderer renderer(kColors);
            renderer.document()->setTextWidth(kBubbleWidth);
            do {
                renderer.update(text, MarkdownRenderCache::kRenderBudget);
                renderer.document()->documentLayout()->documentSize();
            } while (renderer.pendingLength() > 0);
            grown.push_back(threadCpuMilliseconds() - started);
            StageTime build, layout;
            renderQt(text, build, layout);
            oneShot.push_back(build.cpu + layout.cpu);
        }
        const double ratio = median(grown) / median(oneShot);
        std::printf("2 MB paragraph without white space, grown by %lld-character slices: cpu %.0f ms, Qt's one-shot import "
                    "%.0f ms, %.2fx (budget 2x)%s\n",
                    static_cast<long long>(MarkdownRenderCache::kRenderBudget), median(grown), median(oneShot), ratio,
                    ratio <= 2 ? "" : "  OVER BUDGET");
        ok = ratio <= 2 && ok;
    }
    return ok ? 0 : 1;
}

// Cost of one rendered slice of a growing table: a reply that is one long pipe table, already
// shown to 1,000, 5,000 and 20,000 rows, goes on by the render cache's slices (2,048 characters,
// about 40 rows each), each slice rendered into the shown document and laid out at a bubble's
// width. The cost of a slice must not grow with the rows above it: the 20,000-row figure is at
// most 1.5 times the 1,000-row figure measured in the same run (this thread's CPU time, which
// a crowded machine inflates less than wall time), and no size's median slice is over 16 ms, one
// frame. Beside each size, the same document's own cost of gaining one empty row at its end
// (QTextTable::appendRows in one edit, laid out): the part of a slice no renderer can avoid. After
// the largest size ends, each turn that puts folded rows back in place is at most 50 ms.
// One argument (a row count) runs only that size, for profiling.
#include "text/MarkdownRenderCache.h"
#include "text/MarkdownRenderer.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <cstdio>
#include <vector>

#include "BenchFigures.h"

namespace {

using BenchFigures::median;
using BenchFigures::threadCpuMilliseconds;
using BenchFigures::worst;

const MarkdownColors kTableBenchColors{QColor(20, 20, 20), QColor(0, 90, 200), QColor(0, 0, 0, 26)};
constexpr qreal kTableBenchWidth = 560;
constexpr int kTableBenchSlices = 40;
constexpr int kTableBenchRounds = 3;
constexpr double kTableBenchGrowthBudget = 1.5;
constexpr double kTableBenchSliceBudgetMs = 16.0;
constexpr int kTableBenchEmptyRows = 10;
constexpr double kTableBenchUnfoldBudgetMs = 50.0;

QString tableRow(int i)
{
    return QStringLiteral("| file-%1.txt | %2 KB | **ok** | `sha-%3` |\n").arg(i).arg(i % 977).arg(i * 7919 % 100000);
}

// A header, its separator and `rows` body rows.
QString growingTable(int rows)
{
    QString text = QStringLiteral("| Name | Size | State | Digest |\n|---|---:|---|---|\n");
    for (int i = 0; i < rows; ++i)
        text += tableRow(i);
    return text;
}

struct SliceFigures
{
    std::vector<double> cpu;
    std::vector<double> wall;
    std::vector<double> emptyRowCpu;
};

// The document's own cost of one more row in its last table, laid out.
void measureEmptyRows(QTextDocument& document, SliceFigures& figures)
{
    auto* table = qobject_cast<QTextTable*>(document.rootFrame()->childFrames().constLast());
    if (!table)
        return;
    for (int i = 0; i < kTableBenchEmptyRows; ++i) {
        const double cpu = threadCpuMilliseconds();
        QTextCursor edit(&document);
        edit.beginEditBlock();
        table->appendRows(1);
        edit.endEditBlock();
        document.documentLayout()->documentSize();
        figures.emptyRowCpu.push_back(threadCpuMilliseconds() - cpu);
    }
}

// The table shown to `rows` rows, then `kTableBenchSlices` slices more, each timed with its layout.
void measureSlices(int rows, SliceFigures& figures)
{
    const QString shown = growingTable(rows);
    QString whole = shown;
    for (int row = rows; whole.size() < shown.size() + (kTableBenchSlices + 1) * MarkdownRenderCache::kRenderBudget; ++row)
        whole += tableRow(row);
    MarkdownRenderer renderer(kTableBenchColors);
    renderer.document()->setTextWidth(kTableBenchWidth);
    // Rendered by budget, as a long reply always is.
    renderer.update(shown, shown.size());
    renderer.document()->documentLayout()->documentSize();
    for (int slice = 0; slice < kTableBenchSlices; ++slice) {
        QElapsedTimer timer;
        timer.start();
        const double cpu = threadCpuMilliseconds();
        renderer.update(whole, MarkdownRenderCache::kRenderBudget);
        renderer.document()->documentLayout()->documentSize();
        figures.cpu.push_back(threadCpuMilliseconds() - cpu);
        figures.wall.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    measureEmptyRows(*renderer.document(), figures);
}

// Once the reply has ended, the rows folded while it grew go back in place as the render cache
// puts them, a few groups a turn of the event loop: the worst turn, laid out.
std::vector<double> measureUnfolding(int rows)
{
    const QString shown = growingTable(rows);
    MarkdownRenderer renderer(kTableBenchColors);
    renderer.document()->setTextWidth(kTableBenchWidth);
    renderer.update(shown, shown.size());
    renderer.document()->documentLayout()->documentSize();
    std::vector<double> steps;
    while (renderer.hasFoldedRows()) {
        const double cpu = threadCpuMilliseconds();
        renderer.unfoldRows(MarkdownRenderCache::kUnfoldedGroups);
        renderer.document()->documentLayout()->documentSize();
        steps.push_back(threadCpuMilliseconds() - cpu);
    }
    return steps;
}

} // namespace

int main(int argc, char* argv[])
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("com.kavo.app.*=false"));

    std::vector<int> sizes{1000, 5000, 20000};
    if (argc > 1)
        sizes = {QString::fromLocal8Bit(argv[1]).toInt()};
    // The sizes take turns within each round, so a change of load falls on all of them alike.
    std::vector<SliceFigures> figures(sizes.size());
    for (int round = 0; round < kTableBenchRounds; ++round) {
        for (size_t i = 0; i < sizes.size(); ++i)
            measureSlices(sizes[i], figures[i]);
    }
    bool ok = true;
    std::printf("one slice of %lld characters of a growing table, rendered and laid out at %g pt\n",
                qlonglong(MarkdownRenderCache::kRenderBudget), kTableBenchWidth);
    for (size_t i = 0; i < sizes.size(); ++i) {
        const double cpu = median(figures[i].cpu);
        const bool within = cpu <= kTableBenchSliceBudgetMs;
        ok = ok && within;
        std::printf("  %6d rows: median %7.3f ms (cpu %7.3f), worst %7.3f ms (cpu %7.3f)  %s"
                    "   one empty row: cpu %7.3f ms\n",
                    sizes[i], median(figures[i].wall), cpu, worst(figures[i].wall), worst(figures[i].cpu),
                    within ? "within 16 ms" : "OVER 16 ms", median(figures[i].emptyRowCpu));
    }
    if (sizes.size() > 1) {
        const double growth = median(figures.back().cpu) / median(figures.front().cpu);
        const bool flat = growth <= kTableBenchGrowthBudget;
        ok = ok && flat;
        std::printf("  %d rows / %d rows: %5.2fx  %s   one empty row: %5.2fx\n", sizes.back(), sizes.front(), growth,
                    flat ? "at most 1.5x" : "OVER 1.5x",
                    median(figures.back().emptyRowCpu) / median(figures.front().emptyRowCpu));
        // What is left of a slice beside the document's own cost of a row: the renderer's share.
        const auto ownShare = [](const SliceFigures& f) { return median(f.cpu) - median(f.emptyRowCpu); };
        std::printf("  slice less one empty row: %d rows %7.3f ms, %d rows %7.3f ms, %5.2fx\n", sizes.front(),
                    ownShare(figures.front()), sizes.back(), ownShare(figures.back()),
                    ownShare(figures.back()) / ownShare(figures.front()));
    }
    const std::vector<double> unfolding = measureUnfolding(sizes.back());
    if (!unfolding.empty()) {
        const bool within = worst(unfolding) <= kTableBenchUnfoldBudgetMs;
        ok = ok && within;
        std::printf("  after the end, %d rows back in place: %zu turns, median cpu %7.3f ms, worst %7.3f ms  %s\n",
                    sizes.back(), unfolding.size(), median(unfolding), worst(unfolding),
                    within ? "within 50 ms" : "OVER 50 ms");
    }
    return ok ? 0 : 1;
}

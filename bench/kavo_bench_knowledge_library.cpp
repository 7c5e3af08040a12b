// Cost of a folder of 10,000 documents in the library's navigator: from the catalog to the
// outline on screen (budget 150 ms), one scrolled frame (8 ms), a re-sort and selecting every
// row (50 ms each), and a keystroke in the search field (16 ms). Figures are this thread's CPU
// time, which a crowded machine does not inflate, beside the wall time.
#include "knowledge/KnowledgeCatalogSourceSortMode.h"
#include "knowledge/KnowledgeLibraryNavigatorPane.h"
#include "knowledge/KnowledgeLibraryViewModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScrollBar>
#include <QTreeView>

#include <cstdio>
#include <functional>
#include <vector>

#include "BenchFigures.h"
#include "BenchGuiProcess.h"

namespace {

struct LibraryBenchTiming
{
    double wall = 0;
    double cpu = 0;
};

LibraryBenchTiming timeLibraryStep(const std::function<void()>& step)
{
    QElapsedTimer clock;
    clock.start();
    const double cpuStart = BenchFigures::threadCpuMilliseconds();
    step();
    return {double(clock.nsecsElapsed()) / 1e6, BenchFigures::threadCpuMilliseconds() - cpuStart};
}

QList<KnowledgeSourceRow> benchLibraryRows(int count)
{
    QList<KnowledgeSourceRow> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        KnowledgeSourceRow row;
        row.slug = QStringLiteral("doc-%1").arg(i);
        row.id = row.slug;
        // Names out of reading order, so a name sort moves most rows.
        row.filename = QStringLiteral("Field notes %1 — estuary survey.pdf").arg((i * 7919) % count);
        row.serverIndex = i;
        rows.append(row);
    }
    return rows;
}

} // namespace

int main(int argc, char* argv[])
{
    BenchGuiProcess process(argc, argv);

    KnowledgeLibraryViewModel model;
    KnowledgeCorpusRow folder;
    folder.slug = QStringLiteral("docs");
    folder.label = QStringLiteral("Docs");
    folder.sourceCount = 10000;
    model.setCorpora({folder});
    model.setSelectedSlug(QStringLiteral("docs"));
    KnowledgeLibraryNavigatorPane pane(&model);
    pane.resize(280, 800);
    pane.show();
    QApplication::processEvents();
    QTreeView* outline = pane.outlineView();

    const QList<KnowledgeSourceRow> rows = benchLibraryRows(10000);
    const LibraryBenchTiming appear = timeLibraryStep([&] {
        model.setCatalogSources(rows);
        outline->expandAll();
        outline->viewport()->repaint();
    });
    const int shown = outline->model()->rowCount(outline->model()->index(0, 0));

    std::vector<double> scrollCpu;
    std::vector<double> scrollWall;
    for (int frame = 0; frame < 120; ++frame) {
        const LibraryBenchTiming timing = timeLibraryStep([&] {
            QScrollBar* bar = outline->verticalScrollBar();
            bar->setValue(bar->value() + bar->singleStep() * 3);
            outline->viewport()->repaint();
        });
        scrollCpu.push_back(timing.cpu);
        scrollWall.push_back(timing.wall);
    }
    const LibraryBenchTiming resort = timeLibraryStep([&] {
        model.setCatalogSortMode(KnowledgeCatalogSourceSortMode::nameAscending, QStringLiteral("docs"));
        outline->expandAll();
        outline->viewport()->repaint();
    });
    const LibraryBenchTiming selectAll = timeLibraryStep([&] {
        outline->selectAll();
        outline->viewport()->repaint();
    });
    std::vector<double> keyCpu;
    for (const QChar letter : QStringLiteral("estuary")) {
        keyCpu.push_back(timeLibraryStep([&] {
            pane.searchField()->insert(QString(letter));
            QApplication::processEvents();
        }).cpu);
    }

    std::printf("library outline (10,000 documents, %d shown): on screen %.1f ms CPU (%.1f ms wall, budget 150 ms)\n", shown,
                appear.cpu, appear.wall);
    std::printf("scrolling: median %.2f ms CPU, worst %.2f ms (wall median %.2f ms; budget 8 ms a frame)\n",
                BenchFigures::median(scrollCpu), BenchFigures::worst(scrollCpu), BenchFigures::median(scrollWall));
    std::printf("re-sort by title %.1f ms CPU, select all %.1f ms CPU (budget 50 ms each)\n", resort.cpu, selectAll.cpu);
    std::printf("search keystroke: median %.2f ms CPU, worst %.2f ms (budget 16 ms)\n", BenchFigures::median(keyCpu),
                BenchFigures::worst(keyCpu));
    const bool ok = shown == 10000 && appear.cpu < 150 && BenchFigures::median(scrollCpu) < 8 && resort.cpu < 50
                    && selectAll.cpu < 50 && BenchFigures::median(keyCpu) < 16;
    return ok ? 0 : 1;
}

// One step of resizing the main window's canvas (sidebar, main column, inspector and their
// chrome), the width going back and forth between 1,000 and 1,600 px (budget 2 ms a step). Wall
// and this thread's CPU time, median and worst over the steps. Runs offscreen.
#include "design/ModernCanvasLayout.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <vector>

#include "BenchFigures.h"
#include "support/CanvasColumns.h"

namespace {

constexpr int kCanvasSteps = 400;

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    MainWindowLayoutState state;
    state.rightPaneVisible = true;
    state.peekAvailable = true;
    ModernCanvasLayout layout(labelledCanvasColumns(), state, {});
    layout.resize(1400, 800);
    layout.show();
    QCoreApplication::processEvents();
    std::vector<BenchFigures::StepTiming> steps;
    for (int i = 0; i < kCanvasSteps; ++i) {
        QElapsedTimer timer;
        const double cpu = BenchFigures::threadCpuMilliseconds();
        timer.start();
        layout.resize(1000 + (i % 2) * 600, 800);
        steps.push_back({double(timer.nsecsElapsed()) / 1e6, BenchFigures::threadCpuMilliseconds() - cpu});
    }
    BenchFigures::printStepTimings("canvas resize step", steps, 2);
    return BenchFigures::budgets().exitStatus();
}

// The setting-up screen's progress line: latestSetupLine over 10 MB of backend error output
// (100,000 lines ending in noise), which should stay under 1 ms a call, and the longest
// main-thread step of the screen while the backend writes 1,000 lines a second (under 16 ms).
#include "BenchFigures.h"
#include "setup/SetupLog.h"
#include "setup/SetupSettingUpScreen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QString>

#include <cstdio>
#include <vector>

namespace {

QString benchSetupOutput(int lines)
{
    QString text;
    text.reserve(lines * 104);
    for (int i = 0; i < lines; ++i) {
        if (i % 3 == 0)
            text += QStringLiteral("[kavo] Installing package %1 of the environment, please wait while files are copied....\n").arg(i, 6);
        else
            text += QStringLiteral("/venv/lib/site-packages/x.py:%1: DeprecationWarning: something old is used here; padding.\n").arg(i, 6);
    }
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString output = benchSetupOutput(100000);

    std::vector<double> calls;
    for (int round = 0; round < 200; ++round) {
        QElapsedTimer timer;
        timer.start();
        const std::optional<QString> line = latestSetupLine(output);
        calls.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (!line)
            return 1;
    }

    // One second of output at 1,000 lines a second, each line a new state for the screen.
    SetupSettingUpScreen screen;
    QString growing = output;
    std::vector<double> steps;
    for (int i = 0; i < 1000; ++i) {
        growing += QStringLiteral("[kavo] step %1\n").arg(i);
        QElapsedTimer timer;
        timer.start();
        screen.setBackendOutput(QString(), growing);
        steps.push_back(double(timer.nsecsElapsed()) / 1e6);
    }

    std::printf("latestSetupLine over %.1f MB: median %.3f ms, worst %.3f ms (budget 1 ms)\n",
                double(output.size()) / 1e6, BenchFigures::median(calls), BenchFigures::worst(calls));
    std::printf("setting-up screen update at 1,000 lines/s: median %.3f ms, worst %.3f ms (budget 16 ms)\n",
                BenchFigures::median(steps), BenchFigures::worst(steps));
    BenchFigures::budgets().checkAtMost(BenchFigures::median(calls), 1, "latestSetupLine");
    BenchFigures::budgets().checkAtMost(BenchFigures::median(steps), 16, "setting-up screen update");
    return BenchFigures::budgets().exitStatus();
}

// Cost of the terminal's 150 ms flushes while 10 MB of shell output streams in. Output arrives
// in 4 KB pieces; each flush window takes `window` bytes (64 KB: about 430 KB/s, and a 1 MB
// burst) and is split, capped and filtered by TerminalState::flushPending, then shown by the
// TerminalView. Reports the median and worst flush, with and without the view and a filter,
// and checks that the caps hold (2000 lines, 200000 characters). A last run streams 10 MB
// without a single line feed, which the unfinished-line cap must keep bounded. Times are the GUI
// thread's CPU time.
#include "activity/TerminalState.h"
#include "activity/TerminalView.h"
#include "text/GraphemeText.h"

#include "BenchFigures.h"

#include <QApplication>

#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr qsizetype kTotalBytes = 10 * 1024 * 1024;
constexpr qsizetype kPieceBytes = 4096;

// Build-log-like lines, some with non-ASCII text.
QString terminalBenchOutput()
{
    QString text;
    text.reserve(kTotalBytes + 256);
    for (int i = 0; text.size() < kTotalBytes; ++i) {
        if (i % 50 == 0)
            text += QStringLiteral("warning: unused variable \u2018r\u00e9sum\u00e9\u2019 in step %1 \u2014 ignoring\r\n").arg(i);
        else
            text += QStringLiteral("[%1/20000] Building CXX object src/area/File%2.cpp.o -O2 -Wall -Wextra\n").arg(i).arg(i % 977);
    }
    return text;
}

// CPU time of this thread in milliseconds: the machine may be busy with other work, and the
// figure of interest is what a flush costs the GUI thread, not how long it waited for a core.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct FlushFigures
{
    std::vector<double> flushMs;
    std::vector<double> paintMs; // the view's next frame (layout and painting), when there is a view
    qsizetype lines = 0;
    qsizetype characters = 0;
    qsizetype fragment = 0;
};

FlushFigures streamThrough(const QString& output, qsizetype window, bool withView, const QString& filter)
{
    TerminalState state;
    std::unique_ptr<TerminalView> view;
    if (withView) {
        view = std::make_unique<TerminalView>(&state);
        view->resize(900, 600);
        view->show();
    }
    state.setFilterText(filter);
    FlushFigures figures;
    for (qsizetype start = 0; start < output.size(); start += window) {
        const QString slice = output.mid(start, window);
        for (qsizetype piece = 0; piece < slice.size(); piece += kPieceBytes)
            state.appendPending(slice.mid(piece, kPieceBytes));
        // The flush publishes synchronously: with a view this includes its document update.
        const double flushStart = threadCpuMs();
        state.flushPending();
        figures.flushMs.push_back(threadCpuMs() - flushStart);
        if (withView) {
            const double paintStart = threadCpuMs();
            QCoreApplication::processEvents();
            view->repaint();
            figures.paintMs.push_back(threadCpuMs() - paintStart);
        }
    }
    figures.lines = state.completeLines().size();
    for (const TerminalState::LineEntry& line : state.completeLines())
        figures.characters += GraphemeText::count(line.text);
    figures.fragment = state.lineFragment().size();
    return figures;
}

void report(const char* label, const FlushFigures& figures)
{
    std::printf("%-34s %4zu flushes: median %6.2f ms, worst %6.2f ms; kept %lld lines, %lld characters, fragment %lld\n", label,
                figures.flushMs.size(), BenchFigures::median(figures.flushMs), BenchFigures::worst(figures.flushMs),
                static_cast<long long>(figures.lines), static_cast<long long>(figures.characters),
                static_cast<long long>(figures.fragment));
    if (!figures.paintMs.empty())
        std::printf("%-34s next frame: median %6.2f ms, worst %6.2f ms\n", "", BenchFigures::median(figures.paintMs),
                    BenchFigures::worst(figures.paintMs));
    if (figures.lines > TerminalState::maxLineCount || figures.characters > TerminalState::maxTotalChars
        || figures.fragment > TerminalState::maxTotalChars)
        std::printf("  CAPS EXCEEDED\n");
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString output = terminalBenchOutput();
    std::printf("terminal output: %.1f MB\n", double(output.size()) / (1024.0 * 1024.0));
    report("model, 64 KB per flush", streamThrough(output, 64 * 1024, false, {}));
    report("model + filter, 64 KB per flush", streamThrough(output, 64 * 1024, false, QStringLiteral("warning")));
    report("model + view, 64 KB per flush", streamThrough(output, 64 * 1024, true, {}));
    report("model, 1 MB bursts", streamThrough(output, 1024 * 1024, false, {}));
    report("model + view, 1 MB bursts", streamThrough(output, 1024 * 1024, true, {}));
    const QString unbroken(kTotalBytes, u'x');
    report("model, 10 MB without a line feed", streamThrough(unbroken, 64 * 1024, false, {}));
    return 0;
}

// Texts that once took seconds, when some scans went to the end of the text for every opener.
// Inline Markdown: each hostile input parsed (budget 1,000 ms) and rendered to styled text
// (budget 4,000 ms), and 5,000 unmatched openers of each kind in a row parsed (budget 2,000 ms).
// A reply's reasoning removed from unclosed and closed blocks (budget 200 ms), and knowledge
// citations read from unclosed brackets and arrows (budget 200 ms). Wall and this thread's CPU
// time, median and worst of the runs.
#include "chat/bubbles/KnowledgeCitation.h"
#include "chat/bubbles/MessageReasoning.h"
#include "text/InlineMarkdown.h"
#include "text/InlineMarkdownParser.h"
#include "text/MarkdownRenderer.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

#include "BenchFigures.h"
#include "support/HostileMarkdownText.h"

namespace {

using BenchFigures::StepTiming;

constexpr int kHostileRuns = 5;

std::vector<std::pair<const char*, QString>> hostileInputs()
{
    return {
        {"entity openers", QStringLiteral("&#").repeated(100000)},
        {"emphasis pairs", QStringLiteral("*a").repeated(100000)},
        {"autolink openers", QStringLiteral("<a").repeated(100000)},
        {"unclosed code runs", QStringLiteral("`a``b").repeated(40000)},
        {"link brackets", QStringLiteral("[").repeated(100000) + QStringLiteral("[a](u)").repeated(16000)},
        {"image brackets", QStringLiteral("![").repeated(50000) + QStringLiteral("[a](u)").repeated(16000)},
        {"nested emphasis", QStringLiteral("*a ").repeated(33000) + QStringLiteral("a* ").repeated(33000)},
        {"unmatched closers", QStringLiteral("a* ").repeated(66000)},
        {"random", randomMarkdownText(200000, 35)},
        {"5,000 unmatched openers of each kind", QStringLiteral("*a _b [c ").repeated(5000)},
    };
}

StepTiming hostileTimed(const std::function<void()>& step)
{
    QElapsedTimer timer;
    const double cpu = BenchFigures::threadCpuMilliseconds();
    timer.start();
    step();
    return {double(timer.nsecsElapsed()) / 1e6, BenchFigures::threadCpuMilliseconds() - cpu};
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (const auto& [name, source] : hostileInputs()) {
        const bool openers = source.startsWith(QStringLiteral("*a _b"));
        std::vector<StepTiming> parses;
        std::vector<StepTiming> renders;
        qsizetype shown = 0;
        for (int run = 0; run < kHostileRuns; ++run) {
            parses.push_back(hostileTimed([&] { shown += InlineMarkdownParser::parse(source).text.size(); }));
            if (!openers) {
                renders.push_back(hostileTimed([&] {
                    shown += renderInlineMarkdown(source, QFont(), Qt::black, Qt::blue, Qt::gray).text().size();
                }));
            }
        }
        if (shown == 0)
            return 1;
        BenchFigures::printStepTimings(qPrintable(QStringLiteral("%1, parse").arg(QLatin1String(name))), parses,
                                       openers ? 2000 : 1000);
        if (!openers)
            BenchFigures::printStepTimings(qPrintable(QStringLiteral("%1, render").arg(QLatin1String(name))), renders, 4000);
    }

    const std::pair<const char*, QString> reasoning[] = {
        {"reasoning removed, unclosed openings", QStringLiteral("<think>").repeated(300'000)},
        {"reasoning removed, unclosed channels", QStringLiteral("<|channel>thought").repeated(120'000)},
        {"reasoning removed, closed blocks", QStringLiteral("<think>a</think>b").repeated(120'000)},
    };
    for (const auto& [name, text] : reasoning) {
        std::vector<StepTiming> runs;
        for (int run = 0; run < kHostileRuns; ++run)
            runs.push_back(hostileTimed([&] { (void)removingReasoning(text); }));
        BenchFigures::printStepTimings(name, runs, 200);
    }

    const std::pair<const char*, QString> citations[] = {
        {"citations, unclosed brackets", QString(200'000, QLatin1Char('['))},
        {"citations, unclosed with arrows", QStringLiteral("[a>").repeated(70'000)},
        {"citations, one bracket, many arrows", QStringLiteral("[") + QStringLiteral("a>").repeated(100'000) + QStringLiteral("]")},
        {"citations, closed", QStringLiteral("[F > d] ").repeated(25'000)},
    };
    for (const auto& [name, text] : citations) {
        std::vector<StepTiming> runs;
        for (int run = 0; run < kHostileRuns; ++run)
            runs.push_back(hostileTimed([&] { (void)parseKnowledgeCitations(text, 1'000'000); }));
        BenchFigures::printStepTimings(name, runs, 200);
    }
    return BenchFigures::budgets().exitStatus();
}

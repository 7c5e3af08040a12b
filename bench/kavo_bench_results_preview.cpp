// Time until a 1,000,000-byte Markdown deliverable is on screen in the Results viewer: from
// handing the item over to the end of the first paint of the shown view, its start readable
// (wall time). The budget is 500 ms per showing; each round shows a new item, so nothing is
// reused from the round before. Also reports when the last piece of the document is in place and
// shown, and the longest single step of that filling, during which the window cannot answer: the
// whole document within 1.5 times Qt's own import of it (QTextDocument::setMarkdown, laid out at
// the width the pieces are shown at) timed right after it in the same round (the median of the
// rounds' ratios, with their spread), and no step over 50 ms.
#include "app/DisplayWindowItem.h"
#include "results/ResultsRenderView.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QList>
#include <QScrollArea>
#include <QTextDocument>

#include <cstdio>
#include <algorithm>
#include <vector>

#include "BenchFigures.h"
#include "BenchGuiProcess.h"

namespace {

constexpr qsizetype kPreviewBenchBytes = 1000000;
constexpr int kPreviewBenchRounds = 5;
constexpr double kPreviewBenchBudgetMs = 500.0;
constexpr double kPreviewBenchWholeRatioBudget = 1.5;
constexpr double kPreviewBenchStepBudgetMs = 50.0;

// Sections of headings, paragraphs with emphasis and links, lists and code, to the byte count.
QString previewBenchMarkdown()
{
    QString text;
    text.reserve(kPreviewBenchBytes + 4096);
    for (int section = 0; text.size() < kPreviewBenchBytes; ++section) {
        text += QStringLiteral("## Section %1\n\n").arg(section);
        text += QStringLiteral("The quarterly figures for region %1 rose by **%2 percent**, driven by *steady* demand and "
                               "a [new partner](https://example.com/%1). Costs stayed flat while margins widened.\n\n")
                    .arg(section)
                    .arg(section % 17);
        text += QStringLiteral("- first point about item %1\n- second point with `code %1`\n- third point\n\n").arg(section);
        if (section % 5 == 0)
            text += QStringLiteral("```\nlet total = %1 + rows.count\nprint(total)\n```\n\n").arg(section);
    }
    text.truncate(kPreviewBenchBytes);
    return text;
}

// Qt's one-shot import of the same text, laid out at `width`.
double qtImportMilliseconds(const QString& markdown, qreal width)
{
    QElapsedTimer timer;
    timer.start();
    QTextDocument document;
    document.setMarkdown(markdown);
    document.setTextWidth(width);
    document.documentLayout()->documentSize();
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char* argv[])
{
    BenchGuiProcess process(argc, argv);

    const QString markdown = previewBenchMarkdown();
    ResultsRenderView view;
    view.resize(900, 700);
    view.show();
    QApplication::processEvents();

    std::vector<double> rounds;
    std::vector<double> wholes;
    std::vector<double> steps;
    std::vector<double> references;
    std::vector<double> ratios;
    qreal shownWidth = 0;
    for (int round = 0; round < kPreviewBenchRounds; ++round) {
        DisplayWindowItem item;
        item.id = QUuid::createUuid();
        item.contentType = QStringLiteral("markdown");
        item.title = QStringLiteral("Long report %1").arg(round);
        item.inlineHTML = markdown;
        QElapsedTimer timer;
        timer.start();
        view.setItem(item);
        // Layout and showing are posted events; the pieces that follow come from a timer.
        QCoreApplication::sendPostedEvents();
        view.repaint();
        rounds.push_back(double(timer.nsecsElapsed()) / 1e6);
        QWidget* body = nullptr;
        for (QWidget* named : view.findChildren<QWidget*>(QStringLiteral("ResultsRenderMarkdown")))
            if (!qobject_cast<QScrollArea*>(named))
                body = named;
        const int expected = int(ResultsRenderView::markdownPieces(markdown, ResultsRenderView::markdownPieceTarget).size());
        double longest = 0;
        const auto inPlace = [body, expected] {
            const QList<QWidget*> pieces = body->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
            return pieces.size() >= expected && pieces.last()->isVisible();
        };
        while (body && !inPlace()) {
            QElapsedTimer step;
            step.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            longest = std::max(longest, double(step.nsecsElapsed()) / 1e6);
        }
        wholes.push_back(double(timer.nsecsElapsed()) / 1e6);
        steps.push_back(longest);
        if (body && shownWidth <= 0) {
            for (QWidget* piece : body->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                shownWidth = std::max(shownWidth, qreal(piece->width()));
        }
        references.push_back(qtImportMilliseconds(markdown, shownWidth > 0 ? shownWidth : 860));
        ratios.push_back(references.back() > 0 ? wholes.back() / references.back() : 0);
    }
    const double whole = BenchFigures::median(wholes);
    const double reference = BenchFigures::median(references);
    const double ratio = BenchFigures::median(ratios);
    const bool onScreenOk = BenchFigures::median(rounds) <= kPreviewBenchBudgetMs;
    const bool wholeOk = ratio <= kPreviewBenchWholeRatioBudget;
    const bool stepOk = BenchFigures::worst(steps) <= kPreviewBenchStepBudgetMs;
    const bool ok = onScreenOk && wholeOk && stepOk;
    std::printf("results preview: %lld bytes of Markdown, shown as %s\n", qint64(markdown.toUtf8().size()),
                qPrintable(view.shownViewName()));
    std::printf("on screen  median %7.1f ms  worst %7.1f ms  budget %.0f ms  %s\n", BenchFigures::median(rounds),
                BenchFigures::worst(rounds), kPreviewBenchBudgetMs, onScreenOk ? "ok" : "OVER");
    std::printf("whole document  median %7.1f ms  Qt setMarkdown + layout %7.1f ms  ratio %.2fx (rounds %.2f-%.2fx)  "
                "budget %.1fx  %s\n",
                whole, reference, ratio, *std::min_element(ratios.begin(), ratios.end()), BenchFigures::worst(ratios),
                kPreviewBenchWholeRatioBudget, wholeOk ? "ok" : "OVER");
    std::printf("longest step  %6.1f ms  budget %.0f ms  %s\n", BenchFigures::worst(steps), kPreviewBenchStepBudgetMs,
                stepOk ? "ok" : "OVER");
    std::printf("resident memory %.1f MB\n", BenchFigures::residentMegabytes());
    return ok ? 0 : 1;
}

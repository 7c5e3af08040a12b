// A 400,000-character document in the real reader pane, offscreen and painted:
//  - first chunk on screen: from opening the document (served in chunks of 20,000 over loopback)
//    to the first chunk painted in the reading view, within 150 ms;
//  - each later chunk appended as the loader does it (text, progress) and painted, under 16 ms;
//    what lies below the view is laid out on later turns, each of which must stay under 16 ms too;
//  - find over the whole text: each keystroke of "delta" typed into the find bar, thousands of
//    matches highlighted and painted, under 16 ms.
// Five runs each; median and worst, wall time and this thread's CPU time (which a crowded machine
// does not inflate). A chunk's cost must not grow with the text before it: chunks 2 and 19 are
// reported apart.
#include "../tests/app/ScriptedHttpServer.h"
#include "BenchFigures.h"
#include "BenchGuiProcess.h"
#include "app/StaticBackendEndpoint.h"
#include "knowledge/KnowledgeLibraryReader.h"
#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/KnowledgeReaderFindBar.h"
#include "knowledge/KnowledgeReaderPane.h"
#include "knowledge/KnowledgeReadingTextView.h"
#include "platform/OwnedTask.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QUrlQuery>

#include <cstdio>
#include <vector>

namespace {

constexpr qint64 kViewBenchChars = 400000;
constexpr qint64 kViewBenchChunk = 20000;
constexpr int kViewBenchRuns = 5;
constexpr double kFirstChunkBudgetMs = 150;
constexpr double kAppendBudgetMs = 16;
constexpr double kFindBudgetMs = 16;

QString viewBenchText()
{
    // Paragraphs of about 600 characters, the way extracted documents arrive.
    const QString sentence = QStringLiteral("The river delta feeds the plain. ");
    QString text;
    text.reserve(kViewBenchChars);
    int sentences = 0;
    while (text.size() < kViewBenchChars) {
        text += sentence;
        if (++sentences % 18 == 0)
            text += QStringLiteral("\n\n");
    }
    text.truncate(kViewBenchChars);
    return text;
}

QByteArray viewBenchReply(const QByteArray& target, const QString& text)
{
    const QUrlQuery query(QUrl(QString::fromUtf8(target)).query());
    const qint64 offset = query.queryItemValue(QStringLiteral("offset")).toLongLong();
    const qint64 end = std::min(offset + kViewBenchChunk, kViewBenchChars);
    QJsonObject reply{{"text", text.mid(offset, end - offset)}, {"total_chars", kViewBenchChars}};
    reply.insert(QStringLiteral("next_offset"), end < kViewBenchChars ? QJsonValue(end) : QJsonValue(QJsonValue::Null));
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

void typeKey(QWidget* field, QChar character)
{
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
    QCoreApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(character));
    QCoreApplication::sendEvent(field, &release);
}

void report(const char* what, const std::vector<double>& values, double budget)
{
    const double median = BenchFigures::median(values);
    const double worst = BenchFigures::worst(values);
    std::printf("%s: median %.2f ms, worst %.2f ms (budget %.0f ms): %s\n", what, median, worst, budget,
                worst < budget ? "met" : "MISSED");
}

void reportCpu(const char* what, const std::vector<double>& values)
{
    std::printf("%s, thread cpu: median %.2f ms, worst %.2f ms\n", what, BenchFigures::median(values),
                BenchFigures::worst(values));
}

} // namespace

int main(int argc, char* argv[])
{
    BenchGuiProcess process(argc, argv);

    const QString text = viewBenchText();
    ScriptedHttpServer server([&](const ScriptedHttpServer::Request& request) {
        if (request.target.contains("knowledge/docs/source/doc"))
            return ScriptedHttpServer::json(200, viewBenchReply(request.target, text));
        return ScriptedHttpServer::json(200, "{}");
    });
    StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("bench-token"));

    std::vector<double> firstChunk;
    std::vector<double> appendWorst;
    std::vector<double> appendAll;
    std::vector<double> appendWorstCpu;
    std::vector<double> appendAllCpu;
    std::vector<double> appendEarlyCpu;
    std::vector<double> appendLateCpu;
    std::vector<double> laterTurnWorst;
    std::vector<double> laterTurnWorstCpu;
    std::vector<double> findWorst;
    std::vector<double> findAll;
    std::vector<double> findWorstCpu;
    std::vector<double> findAllCpu;
    qsizetype matches = 0;
    qsizetype firstShownMost = 0;
    int highlighted = 0;
    for (int run = 0; run < kViewBenchRuns; ++run) {
        KnowledgeLibraryViewModel model;
        model.setBackend(&endpoint);
        model.setSelectedSlug(QStringLiteral("docs"));
        KnowledgeReaderPane pane(&model);
        pane.resize(900, 800);
        pane.show();
        QApplication::processEvents();

        // First chunk on screen, through the real loader.
        QElapsedTimer clock;
        double firstMs = -1;
        qsizetype firstShownChars = 0;
        const QMetaObject::Connection firstPaint = QObject::connect(&model, &KnowledgeLibraryViewModel::readerChanged, &pane, [&] {
            KnowledgeReaderTextView* view = pane.readingText();
            if (firstMs >= 0 || pane.tabContent() != KnowledgeReaderPaneRules::TabContent::text || !view
                || !view->isVisible() || view->document()->isEmpty())
                return;
            view->viewport()->repaint();
            firstMs = double(clock.nsecsElapsed()) / 1e6;
            firstShownChars = view->document()->characterCount() - 1;
        });
        bool done = false;
        OwnedTask task;
        clock.start();
        task.start([&](CancelToken token) -> QCoro::Task<> {
            co_await token.task(model.reader()->selectDocument(token, QStringLiteral("docs"), QStringLiteral("doc"), 0, false, 0, true));
            done = true;
        });
        QElapsedTimer limit;
        limit.start();
        while (!done && limit.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (!done || model.reader()->readerText().size() != kViewBenchChars || firstMs < 0) {
            std::fprintf(stderr, "the document did not load and show (%lld characters, first shown %.1f ms)\n",
                         static_cast<long long>(model.reader()->readerText().size()), firstMs);
            return 2;
        }
        firstChunk.push_back(firstMs);
        firstShownMost = std::max(firstShownMost, firstShownChars);
        QObject::disconnect(firstPaint);

        // Later chunks, appended the way the loader appends them while the text is on screen.
        model.reader()->setReaderText(text.left(kViewBenchChunk));
        model.reader()->setIsReaderPaging(true);
        QApplication::processEvents();
        double worstAppend = 0;
        double worstAppendCpu = 0;
        double worstLaterTurn = 0;
        double worstLaterTurnCpu = 0;
        for (qint64 loaded = kViewBenchChunk; loaded < kViewBenchChars; loaded += kViewBenchChunk) {
            const QString next = text.mid(loaded, kViewBenchChunk);
            const qint64 chunk = loaded / kViewBenchChunk + 1;
            QElapsedTimer step;
            const double cpuStart = BenchFigures::threadCpuMilliseconds();
            step.start();
            model.reader()->setReaderText(model.reader()->readerText() + next);
            model.reader()->setReaderDocumentTotalChars(kViewBenchChars);
            model.reader()->setReaderPagingProgress(std::min(0.99, double(loaded + kViewBenchChunk) / double(kViewBenchChars)));
            pane.readingText()->viewport()->repaint();
            const double ms = double(step.nsecsElapsed()) / 1e6;
            const double cpuMs = BenchFigures::threadCpuMilliseconds() - cpuStart;
            worstAppend = std::max(worstAppend, ms);
            worstAppendCpu = std::max(worstAppendCpu, cpuMs);
            appendAll.push_back(ms);
            appendAllCpu.push_back(cpuMs);
            if (chunk == 2)
                appendEarlyCpu.push_back(cpuMs);
            if (chunk == kViewBenchChars / kViewBenchChunk - 1)
                appendLateCpu.push_back(cpuMs);
            QApplication::processEvents();
            // The turns that lay out the rest of the chunk, one at a time.
            while (pane.readingTextCoordinator()->pendingLayoutLength() > 0) {
                QElapsedTimer turn;
                const double turnCpuStart = BenchFigures::threadCpuMilliseconds();
                turn.start();
                QApplication::processEvents();
                worstLaterTurn = std::max(worstLaterTurn, double(turn.nsecsElapsed()) / 1e6);
                worstLaterTurnCpu = std::max(worstLaterTurnCpu, BenchFigures::threadCpuMilliseconds() - turnCpuStart);
            }
        }
        laterTurnWorst.push_back(worstLaterTurn);
        laterTurnWorstCpu.push_back(worstLaterTurnCpu);
        model.reader()->setIsReaderPaging(false);
        model.reader()->setReaderPagingProgress(std::nullopt);
        QApplication::processEvents();
        appendWorst.push_back(worstAppend);
        appendWorstCpu.push_back(worstAppendCpu);

        // Find: one keystroke at a time into the find bar.
        pane.openFind();
        QApplication::processEvents();
        QLineEdit* field = pane.findBar()->field();
        double worstFind = 0;
        double worstFindCpu = 0;
        for (QChar character : QStringLiteral("delta")) {
            QElapsedTimer step;
            const double cpuStart = BenchFigures::threadCpuMilliseconds();
            step.start();
            typeKey(field, character);
            pane.readingText()->viewport()->repaint();
            const double ms = double(step.nsecsElapsed()) / 1e6;
            const double cpuMs = BenchFigures::threadCpuMilliseconds() - cpuStart;
            worstFind = std::max(worstFind, ms);
            worstFindCpu = std::max(worstFindCpu, cpuMs);
            findAll.push_back(ms);
            findAllCpu.push_back(cpuMs);
            QApplication::processEvents();
        }
        findWorst.push_back(worstFind);
        findWorstCpu.push_back(worstFindCpu);
        matches = model.reader()->readerFindMatches().size();
        highlighted = pane.highlightedMatchCount();
    }

    std::printf("reader view: %lld characters in chunks of %lld, %d runs\n", static_cast<long long>(kViewBenchChars),
                static_cast<long long>(kViewBenchChunk), kViewBenchRuns);
    // Painted only once the whole text is in, the first chunk was not on screen on its own.
    const bool firstAlone = firstShownMost < kViewBenchChars - kViewBenchChunk;
    std::printf("first paint showed at most %lld characters%s\n", static_cast<long long>(firstShownMost),
                firstAlone ? "" : " (the whole text: the first chunk waited for the rest): MISSED");
    report("first chunk on screen (open to painted)", firstChunk, kFirstChunkBudgetMs);
    std::printf("later chunk appended and painted: median %.2f ms over all chunks\n", BenchFigures::median(appendAll));
    report("later chunk appended and painted, worst chunk of each run", appendWorst, kAppendBudgetMs);
    reportCpu("later chunk appended and painted, all chunks", appendAllCpu);
    reportCpu("later chunk appended and painted, worst chunk of each run", appendWorstCpu);
    report("later turn laying out a chunk below the view, worst of each run", laterTurnWorst, kAppendBudgetMs);
    reportCpu("later turn laying out a chunk below the view, worst of each run", laterTurnWorstCpu);
    std::printf("chunk 2 against chunk %lld, thread cpu medians: %.2f ms and %.2f ms\n",
                static_cast<long long>(kViewBenchChars / kViewBenchChunk - 1), BenchFigures::median(appendEarlyCpu),
                BenchFigures::median(appendLateCpu));
    std::printf("find keystroke: median %.2f ms over all keystrokes; \"delta\": %lld matches, %d highlighted\n",
                BenchFigures::median(findAll), static_cast<long long>(matches), highlighted);
    report("find keystroke typed and painted, worst keystroke of each run", findWorst, kFindBudgetMs);
    reportCpu("find keystroke typed and painted, all keystrokes", findAllCpu);
    reportCpu("find keystroke typed and painted, worst keystroke of each run", findWorstCpu);
    const bool ok = firstAlone && BenchFigures::worst(firstChunk) < kFirstChunkBudgetMs && BenchFigures::worst(appendWorst) < kAppendBudgetMs
                    && BenchFigures::worst(findWorst) < kFindBudgetMs && BenchFigures::worst(laterTurnWorst) < kAppendBudgetMs;
    return ok ? 0 : 1;
}

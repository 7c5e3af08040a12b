// A 500-page PDF in the reader's original pane, offscreen: from opening the file to its first
// page painted within 300 ms, and page jumps (the page bar's page set on the pane) painted with
// the new page's content in under 50 ms. A page counts as shown once its rendered text is in
// the grabbed viewport, not just its blank sheet. Five runs; median and worst.
// Then a 20-page PDF opened the way the workspace opens it: the reader pane on its Original tab,
// the file downloaded from the backend over loopback, loaded and painted within 1 s, with no
// turn of the event loop held for more than 100 ms on the way.
#include "../tests/app/ScriptedHttpServer.h"
#include "BenchFigures.h"
#include "BenchGuiProcess.h"
#include "app/SourceTree.h"
#include "app/StaticBackendEndpoint.h"
#include "knowledge/KnowledgeLibraryReader.h"
#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/KnowledgeOriginalLoader.h"
#include "knowledge/KnowledgePDFKitView.h"
#include "knowledge/KnowledgePDFReaderView.h"
#include "knowledge/KnowledgeReaderPane.h"
#include "platform/OwnedTask.h"
#include "platform/PdfPlugin.h"
#include "platform/PluginLibrary.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <vector>

namespace {

constexpr int kPdfBenchPages = 500;
constexpr int kPdfBenchRuns = 5;
constexpr double kFirstPageBudgetMs = 300;
constexpr double kJumpBudgetMs = 50;
constexpr qint64 kPdfBenchJumps[] = {250, 17, 480, 120, 399, 3, 500, 64};
constexpr int kWorkspacePdfPages = 20;
constexpr double kWorkspaceShownBudgetMs = 1000;
constexpr double kWorkspaceStallBudgetMs = 100;

QString writeBenchPdf(const QString& folder, int pages = kPdfBenchPages)
{
    const QString path = folder + QStringLiteral("/bench-%1.pdf").arg(pages);
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    QPainter painter(&writer);
    QFont big = painter.font();
    big.setPointSize(48);
    QFont body = painter.font();
    body.setPointSize(11);
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        painter.setFont(big);
        painter.drawText(QRect(0, 0, writer.width(), writer.height() / 3), Qt::AlignCenter,
                         QStringLiteral("Page %1").arg(page + 1));
        painter.setFont(body);
        painter.drawText(QRect(0, writer.height() / 3, writer.width(), writer.height() * 2 / 3),
                         Qt::TextWordWrap, QStringLiteral("The river delta feeds the plain. ").repeated(60));
    }
    return path;
}

// Rendered page content (dark text) in the painted viewport; a blank sheet has none.
bool showsRenderedText(QAbstractScrollArea* view)
{
    const QImage shot = view->viewport()->grab().toImage();
    for (int y = 0; y < shot.height(); y += 2) {
        const QRgb* line = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
        for (int x = 0; x < shot.width(); x += 2) {
            if (qGray(line[x]) < 80)
                return true;
        }
    }
    return false;
}

// Waits for the viewport's next paint (the rendered page arriving repaints it), then grabs it
// to see whether the page's text shows; the time since `clock` started, or -1 after 10 s.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QWidget* viewport)
        : QObject(viewport)
    {
        viewport->installEventFilter(this);
    }
    bool painted = true;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};

double untilRendered(QAbstractScrollArea* view, PaintWatch* watch, const QElapsedTimer& clock)
{
    watch->painted = true;
    while (clock.elapsed() < 10000) {
        if (watch->painted) {
            watch->painted = false;
            if (showsRenderedText(view))
                return double(clock.nsecsElapsed()) / 1e6;
            watch->painted = false; // the grab's own paint
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return -1;
}

void reportPdf(const char* what, const std::vector<double>& values, double budget)
{
    std::printf("%s: median %.2f ms, worst %.2f ms (budget %.0f ms): %s\n", what, BenchFigures::median(values),
                BenchFigures::worst(values), budget, BenchFigures::worst(values) < budget ? "met" : "MISSED");
}

// The longest time the event loop went without running a 5 ms heartbeat.
class StallWatch : public QObject
{
public:
    StallWatch()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { beat(); });
        m_last.start();
        m_timer.start();
    }
    double longestMs() const { return m_longest; }

private:
    void beat()
    {
        m_longest = std::max(m_longest, double(m_last.nsecsElapsed()) / 1e6);
        m_last.restart();
    }
    QTimer m_timer;
    QElapsedTimer m_last;
    double m_longest = 0;
};

struct WorkspaceOpening
{
    double shownMs = -1;
    double longestStallMs = 0;
};

// One opening of the 20-page PDF's Original in the reader pane, its bytes served by the backend.
WorkspaceOpening openInReaderPane(const QByteArray& pdf, int run)
{
    ScriptedHttpServer server([&pdf](const ScriptedHttpServer::Request& request) {
        if (request.target.contains("/original"))
            return ScriptedHttpServer::Response{200, pdf, {{"Content-Type", "application/pdf"}}, 0};
        return ScriptedHttpServer::json(200, "{}");
    });
    StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("bench-token"));
    KnowledgeLibraryViewModel model;
    model.setBackend(&endpoint);
    KnowledgeSourceRow row;
    row.id = row.slug = QStringLiteral("doc");
    row.filename = QStringLiteral("report.pdf");
    row.hasOriginal = true;
    // A digest of its own each run: nothing is taken from the original cache.
    row.originalSHA256 = QString::number(run + 1).repeated(64).left(64);
    row.pageCount = kWorkspacePdfPages;
    model.setCatalogSources({row});
    model.setSelectedSlug(QStringLiteral("docs"));
    model.setSelectedSourceID(QStringLiteral("doc"));
    model.reader()->setReaderPageCount(kWorkspacePdfPages);
    model.reader()->setReaderCurrentPage(1);
    model.reader()->setReaderTab(KnowledgeReaderTab::original);
    KnowledgeReaderPane pane(&model);
    pane.resize(900, 900);
    pane.show();
    QApplication::processEvents();
    QAbstractScrollArea* view = pane.originalPane()->pdfView()->pdfView()->widget();
    auto* watch = new PaintWatch(view->viewport());

    WorkspaceOpening opening;
    StallWatch stalls;
    QElapsedTimer clock;
    clock.start();
    OwnedTask loading;
    loading.start([&model](CancelToken token) { return model.reader()->loadOriginalForSelection(token); });
    opening.shownMs = untilRendered(view, watch, clock);
    opening.longestStallMs = stalls.longestMs();
    return opening;
}

} // namespace

int main(int argc, char* argv[])
{
    BenchGuiProcess process(argc, argv);
    const QTemporaryDir& home = process.home();
    // The PDF plug-in lies in the build folder, above the benchmarks' own.
    PluginLibrary::setSearchFolders({buildTreePath()});

    const QUrl file = QUrl::fromLocalFile(writeBenchPdf(home.path()));
    std::vector<double> firstPage;
    std::vector<double> jumpMedians;
    std::vector<double> jumpWorsts;
    std::vector<double> allJumps;
    std::vector<double> allScrolls;
    for (int run = 0; run < kPdfBenchRuns; ++run) {
        KnowledgeOriginalLoader loader;
        KnowledgePDFReaderView pane(&loader);
        pane.resize(800, 900);
        pane.show();
        QApplication::processEvents();
        QAbstractScrollArea* view = pane.pdfView()->pdfView()->widget();
        auto* watch = new PaintWatch(view->viewport());

        QElapsedTimer clock;
        clock.start();
        loader.prepare(quint64(run + 1));
        loader.applyFile(file, quint64(run + 1), false);
        loader.setLoading(false);
        pane.setPage(1, kPdfBenchPages);
        const double shown = untilRendered(view, watch, clock);
        if (shown < 0 || !loader.pdfDocument() || loader.pdfDocument()->pageCount() != kPdfBenchPages) {
            std::fprintf(stderr, "the first page did not show\n");
            return 2;
        }
        firstPage.push_back(shown);

        std::vector<double> jumps;
        for (qint64 page : kPdfBenchJumps) {
            QElapsedTimer step;
            step.start();
            pane.setPage(page, kPdfBenchPages);
            allScrolls.push_back(double(step.nsecsElapsed()) / 1e6);
            const double ms = untilRendered(view, watch, step);
            if (ms < 0 || pane.pdfView()->visiblePage() != page) {
                std::fprintf(stderr, "page %lld did not show (page %d in view)\n", static_cast<long long>(page),
                             pane.pdfView()->visiblePage());
                return 2;
            }
            jumps.push_back(ms);
            allJumps.push_back(ms);
        }
        jumpMedians.push_back(BenchFigures::median(jumps));
        jumpWorsts.push_back(BenchFigures::worst(jumps));
    }

    // What rendering one page at the pane's width costs by itself, for comparison.
    std::vector<double> renders;
    {
        QPdfDocument document;
        document.load(file.toLocalFile());
        const QSizeF points = document.pagePointSize(0);
        const QSize size(784, int(784 * points.height() / points.width()));
        for (int page = 100; page < 105; ++page) {
            QElapsedTimer step;
            step.start();
            const QImage image = document.render(page, size);
            renders.push_back(double(step.nsecsElapsed()) / 1e6);
        }
    }
    std::vector<double> workspaceShown;
    std::vector<double> workspaceStalls;
    {
        QFile small(writeBenchPdf(home.path(), kWorkspacePdfPages));
        small.open(QIODevice::ReadOnly);
        const QByteArray bytes = small.readAll();
        for (int run = 0; run < kPdfBenchRuns; ++run) {
            const WorkspaceOpening opening = openInReaderPane(bytes, run);
            if (opening.shownMs < 0) {
                std::fprintf(stderr, "the %d-page original did not show in the reader pane\n", kWorkspacePdfPages);
                return 2;
            }
            workspaceShown.push_back(opening.shownMs);
            workspaceStalls.push_back(opening.longestStallMs);
        }
    }
    std::printf("pdf: %d pages, %d runs, %zu jumps a run\n", kPdfBenchPages, kPdfBenchRuns, std::size(kPdfBenchJumps));
    reportPdf("first page shown (open to painted with its text)", firstPage, kFirstPageBudgetMs);
    std::printf("page jump: median %.2f ms over all jumps; of it, moving to the page (before rendering): median %.2f ms, worst %.2f ms\n",
                BenchFigures::median(allJumps), BenchFigures::median(allScrolls), BenchFigures::worst(allScrolls));
    std::printf("one page rendered by itself at %d px wide: median %.2f ms, worst %.2f ms\n", 784,
                BenchFigures::median(renders), BenchFigures::worst(renders));
    reportPdf("page jump painted with the new page, worst jump of each run", jumpWorsts, kJumpBudgetMs);
    reportPdf("20-page original opened in the reader pane (download, load, painted)", workspaceShown,
              kWorkspaceShownBudgetMs);
    reportPdf("longest event-loop stall while it opened", workspaceStalls, kWorkspaceStallBudgetMs);
    const bool ok = BenchFigures::worst(firstPage) < kFirstPageBudgetMs && BenchFigures::worst(jumpWorsts) < kJumpBudgetMs
                    && BenchFigures::worst(workspaceShown) < kWorkspaceShownBudgetMs
                    && BenchFigures::worst(workspaceStalls) < kWorkspaceStallBudgetMs;
    return ok ? 0 : 1;
}

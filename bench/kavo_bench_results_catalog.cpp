// Cost of an update of a 5,000-project Results catalog while a search is active: a project
// renamed elsewhere is retitled, the rows re-sorted newest first and re-filtered by the query
// (the session's side), then the catalog column rebuilds and repaints its list. The budget is
// 50 ms per update (median and worst); the session's part and the column's part are reported
// apart. Also times one re-sort of the 5,000 rows alone.
#include "platform/UserDefaults.h"
#include "results/ResultsSession.h"
#include "results/ResultsSidebarContext.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

#include "BenchFigures.h"
#include "BenchGuiProcess.h"

namespace {

constexpr int kCatalogBenchProjects = 5000;
constexpr int kCatalogBenchRounds = 20;
constexpr double kCatalogBenchBudgetMs = 50.0;

ResultsProjectSummary catalogBenchRow(int index)
{
    ResultsProjectSummary row;
    row.id = QStringLiteral("00000000-0000-4000-8000-%1").arg(index, 12, 10, QLatin1Char('0'));
    row.threadID = QStringLiteral("thread-%1").arg(index % 700);
    row.title = QStringLiteral("Report on topic %1").arg(index);
    row.latestRevision = 1 + index % 9;
    row.revisionCount = 1 + index % 9;
    row.updatedAt = QStringLiteral("2026-%1-%2T%3:%4:00Z")
                        .arg(1 + index % 12, 2, 10, QLatin1Char('0'))
                        .arg(1 + index % 28, 2, 10, QLatin1Char('0'))
                        .arg(index % 24, 2, 10, QLatin1Char('0'))
                        .arg(index % 60, 2, 10, QLatin1Char('0'));
    return row;
}

} // namespace

int main(int argc, char* argv[])
{
    BenchGuiProcess process(argc, argv);
    const QTemporaryDir& home = process.home();

    UserDefaults store(home.filePath(QStringLiteral("defaults.json")));
    ResultsSession session(store, nullptr);
    // Without a backend the query is applied and nothing is fetched: the rows stay local.
    session.setCatalogSearchQuery(QStringLiteral("report"), static_cast<BackendEndpoint*>(nullptr));
    QList<ResultsProjectSummary> rows;
    for (int index = 0; index < kCatalogBenchProjects; ++index)
        rows << catalogBenchRow(index);

    std::vector<double> sorts;
    for (int round = 0; round < kCatalogBenchRounds; ++round) {
        QList<ResultsProjectSummary> copy = rows;
        const double start = BenchFigures::threadCpuMilliseconds();
        ResultsSession::sortCatalogByUpdatedAt(copy);
        sorts.push_back(BenchFigures::threadCpuMilliseconds() - start);
    }
    for (const ResultsProjectSummary& row : rows)
        session.upsertCatalogRow(row);

    ResultsSidebarContext sidebar(&session, nullptr);
    sidebar.resize(280, 900);
    sidebar.show();
    sidebar.rebuildNow();
    QApplication::processEvents();

    std::vector<double> sessionParts;
    std::vector<double> columnParts;
    std::vector<double> totals;
    for (int round = 0; round < kCatalogBenchRounds; ++round) {
        const ResultsProjectSummary& target = session.catalog().projects().at((round * 997) % session.catalog().projects().size());
        const QString id = target.id;
        const double start = BenchFigures::threadCpuMilliseconds();
        session.updateCatalogRowTitle(id, QStringLiteral("Report renamed %1").arg(round),
                                      QStringLiteral("2027-01-01T00:%1:00Z").arg(round, 2, 10, QLatin1Char('0')));
        const double sessionEnd = BenchFigures::threadCpuMilliseconds();
        sidebar.rebuildNow();
        sidebar.repaint();
        const double end = BenchFigures::threadCpuMilliseconds();
        sessionParts.push_back(sessionEnd - start);
        columnParts.push_back(end - sessionEnd);
        totals.push_back(end - start);
    }

    const bool ok = BenchFigures::median(totals) <= kCatalogBenchBudgetMs && BenchFigures::worst(totals) <= kCatalogBenchBudgetMs;
    std::printf("results catalog: %lld rows listed of %d\n", qint64(session.catalog().projects().size()), kCatalogBenchProjects);
    std::printf("re-sort alone       median %7.2f ms  worst %7.2f ms\n", BenchFigures::median(sorts),
                BenchFigures::worst(sorts));
    std::printf("update, session     median %7.2f ms  worst %7.2f ms\n", BenchFigures::median(sessionParts),
                BenchFigures::worst(sessionParts));
    std::printf("update, column      median %7.2f ms  worst %7.2f ms\n", BenchFigures::median(columnParts),
                BenchFigures::worst(columnParts));
    std::printf("update, total       median %7.2f ms  worst %7.2f ms  budget %.0f ms  %s\n", BenchFigures::median(totals),
                BenchFigures::worst(totals), kCatalogBenchBudgetMs, ok ? "ok" : "OVER");
    std::printf("resident memory %.1f MB\n", BenchFigures::residentMegabytes());
    return ok ? 0 : 1;
}

// The mesh activity poll that finds nothing new: 200 audit rows compared with the rows shown, so
// no card is rebuilt (budget 20 ms). Wall and this thread's CPU time, median and worst.
#include "mesh/MeshActivityViewModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <vector>

#include "BenchFigures.h"

namespace {

constexpr int kMeshRows = 200;
constexpr int kMeshRuns = 50;

QList<QJsonObject> meshBenchRows()
{
    QList<QJsonObject> rows;
    for (int i = 0; i < kMeshRows; ++i) {
        rows.append(QJsonObject{{QStringLiteral("ts"), 1767000000.0 + i},
                                {QStringLiteral("type"), QStringLiteral("task")},
                                {QStringLiteral("dir"), QStringLiteral("in")},
                                {QStringLiteral("peer_name"), QStringLiteral("studio")},
                                {QStringLiteral("peer"), QStringLiteral("peer-studio")},
                                {QStringLiteral("summary"), QStringLiteral("row %1").arg(i)},
                                {QStringLiteral("body"), QStringLiteral("body of row %1").arg(i)}});
    }
    return rows;
}

// The same rows as a new poll decodes them: equal, sharing nothing with the shown ones.
QList<QJsonObject> meshBenchCopy(const QList<QJsonObject>& rows)
{
    QList<QJsonObject> copy;
    for (const QJsonObject& row : rows)
        copy.append(QJsonDocument::fromJson(QJsonDocument(row).toJson()).object());
    return copy;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QList<QJsonObject> shown = meshBenchRows();
    std::vector<BenchFigures::StepTiming> runs;
    for (int run = 0; run < kMeshRuns; ++run) {
        const QList<QJsonObject> polled = meshBenchCopy(shown);
        QElapsedTimer timer;
        const double cpu = BenchFigures::threadCpuMilliseconds();
        timer.start();
        const bool same = MeshActivityViewModel::sameAuditRows(polled, shown);
        runs.push_back({double(timer.nsecsElapsed()) / 1e6, BenchFigures::threadCpuMilliseconds() - cpu});
        if (!same)
            return 1;
    }
    BenchFigures::printStepTimings("unchanged poll of 200 audit rows compared", runs, 20);
    return BenchFigures::budgets().exitStatus();
}

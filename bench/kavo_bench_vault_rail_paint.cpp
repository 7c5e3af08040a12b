// The vault navigator's rail as a bare row tree: 200 projects of 5 folders each, two of them
// nested, and 10,000 notes (11,200 rows, all open), 320 x 900. Times a paint of the whole rail,
// and rows replaced in place (as a re-sort replaces them) with the layout and paint after it:
// the part of every navigator step that is the rail's own. Budget: one 16 ms frame for each.
#include "vault/VaultRowModel.h"
#include "vault/VaultRowTree.h"

#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFont>
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

#include "BenchFigures.h"

namespace {

constexpr int kProjects = 200;
constexpr int kNotesPerFolder = 8;
constexpr int kNotesAtTop = 10;
constexpr int kRuns = 21;

// Rows in pre-order; `shuffle` reorders the notes of each parent as a re-sort would.
QList<VaultRowModel::Row> railBenchRows(std::mt19937* shuffle)
{
    QList<VaultRowModel::Row> rows;
    int note = 0;
    const auto addNotes = [&](int parent, int count) {
        std::vector<int> order(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            order[size_t(i)] = note + i;
        if (shuffle)
            std::shuffle(order.begin(), order.end(), *shuffle);
        for (const int n : order)
            rows.append({QStringLiteral("n:note-%1").arg(n), QStringLiteral("Note %1 about roses").arg((n * 7919) % 10000),
                         QString(), parent, int(rows.size())});
        note += count;
    };
    for (int p = 0; p < kProjects; ++p) {
        const int project = int(rows.size());
        rows.append({QStringLiteral("p:project-%1").arg(p), QStringLiteral("Project %1").arg((p * 37) % kProjects),
                     QStringLiteral("50"), -1, project});
        for (int f = 0; f < 3; ++f) {
            const int folder = int(rows.size());
            const QString count = QString::number(f < 2 ? 2 * kNotesPerFolder : kNotesPerFolder);
            rows.append({QStringLiteral("f:project-%1:folder %2").arg(p).arg(f), QStringLiteral("folder %1").arg(f), count,
                         project, folder});
            if (f < 2) {
                const int inner = int(rows.size());
                rows.append({QStringLiteral("f:project-%1:folder %2/inner %3").arg(p).arg(f).arg(f + 3),
                             QStringLiteral("inner %1").arg(f + 3), QString::number(kNotesPerFolder), folder, inner});
                addNotes(inner, kNotesPerFolder);
            }
            addNotes(folder, kNotesPerFolder);
        }
        addNotes(project, kNotesAtTop);
    }
    return rows;
}

BenchFigures::StepTiming timedRail(VaultRowTree& rail, const std::function<void()>& step)
{
    return BenchFigures::timedStep([&] {
        step();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        rail.viewport()->repaint();
    });
}

} // namespace

int main(int argc, char* argv[])
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    VaultRowTree rail;
    rail.setTrailingColumnFitsTexts(true);
    QPixmap symbol(16, 16);
    symbol.fill(QColor(0x40, 0x80, 0xc0));
    const QIcon icon(symbol);
    QFont countFont = rail.font();
    countFont.setPixelSize(11);
    rail.rowModel()->setDataProvider([&](const VaultRowModel::Row& row, int column, int role) -> QVariant {
        if (column == 1) {
            if (row.trailing.isEmpty())
                return {};
            if (role == Qt::FontRole)
                return countFont;
            if (role == Qt::ForegroundRole)
                return QBrush(QColor(0x80, 0x80, 0x80));
            if (role == Qt::TextAlignmentRole)
                return int(Qt::AlignRight | Qt::AlignVCenter);
            return {};
        }
        return role == Qt::DecorationRole ? QVariant(icon) : QVariant();
    });
    rail.rowModel()->setRows(railBenchRows(nullptr));
    rail.expandAll();
    rail.resize(320, 900);
    rail.show();
    QCoreApplication::processEvents();
    rail.viewport()->repaint();

    std::vector<BenchFigures::StepTiming> paint;
    for (int run = 0; run < kRuns; ++run)
        paint.push_back(timedRail(rail, [] {}));

    std::mt19937 shuffle(7);
    std::vector<BenchFigures::StepTiming> replaced;
    for (int run = 0; run < kRuns; ++run) {
        QList<VaultRowModel::Row> rows = railBenchRows(&shuffle);
        // The paint lays the replaced rows out first.
        replaced.push_back(timedRail(rail, [&] { rail.rowModel()->replaceRows(std::move(rows)); }));
    }

    std::printf("vault rail, %lld rows\n", qlonglong(rail.rowModel()->rows().size()));
    BenchFigures::printStepTimings("paint the whole rail", paint, 16);
    BenchFigures::printStepTimings("replace the rows in place, lay out and paint", replaced, 16);
    return BenchFigures::budgets().exitStatus();
}

// Checking whether a 1 GB document changed on disk: the knowledge library model hashes it while
// a 1 ms timer measures the longest pause of the GUI thread's event loop (budget 16 ms).
#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/KnowledgeSourceRow.h"
#include "platform/OwnedTask.h"
#include "platform/Sha256HexDigits.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

constexpr qint64 kHashBenchBytes = qint64(1) << 30;
constexpr double kHashBenchBudgetMs = 16;

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("com.kavo.app.*=false"));

    // A sparse file: a gigabyte to read and hash without a gigabyte of disk.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("large.pdf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(kHashBenchBytes)) {
        std::fprintf(stderr, "could not make the test file\n");
        return 2;
    }
    file.close();
    QCryptographicHash recorded(QCryptographicHash::Sha256);
    QFile reading(path);
    if (!reading.open(QIODevice::ReadOnly) || !recorded.addData(&reading)) {
        std::fprintf(stderr, "could not hash the test file\n");
        return 2;
    }

    KnowledgeLibraryViewModel model;
    KnowledgeSourceRow row;
    row.slug = QStringLiteral("large");
    row.filename = QStringLiteral("large.pdf");
    row.localPath = path;
    row.originalSHA256 = sha256HexDigits(recorded.result()).join(QString());
    model.setSelectedSlug(QStringLiteral("docs"));
    model.setCatalogSources({row});
    model.setSelectedSourceID(row.slug);

    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 longestPause = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longestPause = std::max(longestPause, now - lastTick);
        lastTick = now;
    });
    bool done = false;
    OwnedTask task;
    clock.start();
    ticker.start();
    task.start([&](CancelToken token) -> QCoro::Task<> {
        co_await token.task(model.refreshLiveDocumentIfChanged(token));
        done = true;
    });
    while (!done && clock.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ticker.stop();
    if (!done) {
        std::fprintf(stderr, "the check did not finish\n");
        return 2;
    }
    const double pauseMs = double(longestPause) / 1e6;
    const bool ok = pauseMs < kHashBenchBudgetMs;
    std::printf("hashing: 1 GB checked in %.0f ms; longest pause of the event loop %.2f ms\n",
                double(clock.nsecsElapsed()) / 1e6, pauseMs);
    std::printf("budget %.0f ms: %s\n", kHashBenchBudgetMs, ok ? "met" : "MISSED");
    return ok ? 0 : 1;
}

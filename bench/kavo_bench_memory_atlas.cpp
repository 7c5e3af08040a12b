// Cost of the memory atlas's search reply: cutting a 1 MB reply text of 5,000 path lines into its
// hits (the atlas keeps the first 12). Should stay under 20 ms.
#include "BenchFigures.h"
#include "memory/MemoryAtlasSearch.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString reply;
    for (int i = 0; reply.size() < 1024 * 1024 || i < 5000; ++i)
        reply += QStringLiteral("**memory/shards/file%1.md**\n%1: a line of memory that matched the query\n"
                                "%1: another matching line with a few more words in it\n\n")
                     .arg(i);
    std::vector<double> runs;
    int hits = 0;
    for (int run = 0; run < 50; ++run) {
        QElapsedTimer timer;
        timer.start();
        hits = int(parseMemorySearchHits(reply, 12).size());
        runs.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("memory search reply: %lld chars, %d hits kept, median %.3f ms, worst %.3f ms\n",
                static_cast<long long>(reply.size()), hits, BenchFigures::median(runs), BenchFigures::worst(runs));
    return 0;
}

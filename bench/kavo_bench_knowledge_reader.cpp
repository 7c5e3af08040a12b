// Reading a 400,000-character document into the knowledge reader in 20 chunks of 20,000 over
// loopback: the time from one chunk request to the next must not grow with the text already
// loaded (the last five chunks within 1.5 times the first five, plus 2 ms of noise).
#include "../tests/app/ScriptedHttpServer.h"
#include "BenchFigures.h"
#include "app/StaticBackendEndpoint.h"
#include "knowledge/KnowledgeLibraryReader.h"
#include "knowledge/KnowledgeLibraryViewModel.h"
#include "platform/OwnedTask.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QUrlQuery>

#include <cstdio>
#include <vector>

namespace {

constexpr qint64 kReaderBenchChars = 400000;
constexpr qint64 kReaderBenchChunk = 20000;
constexpr int kReaderBenchRuns = 5;
constexpr int kReaderBenchEdge = 5;
constexpr double kReaderBenchGrowth = 1.5;
constexpr double kReaderBenchNoiseMs = 2.0;

QByteArray readerBenchReply(const QByteArray& target, const QString& text)
{
    const QUrlQuery query(QUrl(QString::fromUtf8(target)).query());
    const qint64 offset = query.queryItemValue(QStringLiteral("offset")).toLongLong();
    const qint64 end = std::min(offset + kReaderBenchChunk, kReaderBenchChars);
    QJsonObject reply{{"text", text.mid(offset, end - offset)}, {"total_chars", kReaderBenchChars}};
    if (end < kReaderBenchChars)
        reply.insert(QStringLiteral("next_offset"), end);
    else
        reply.insert(QStringLiteral("next_offset"), QJsonValue::Null);
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

double meanGapMs(const std::vector<qint64>& stamps, std::size_t from, std::size_t to)
{
    double sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += double(stamps[i + 1] - stamps[i]) / 1e6;
    return sum / double(to - from);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("com.kavo.app.*=false"));

    QString text;
    text.reserve(kReaderBenchChars);
    while (text.size() < kReaderBenchChars)
        text += QStringLiteral("The river delta feeds the plain. ");
    text.truncate(kReaderBenchChars);

    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> stamps;
    ScriptedHttpServer server([&](const ScriptedHttpServer::Request& request) {
        if (request.target.contains("knowledge/docs/source/doc")) {
            stamps.push_back(clock.nsecsElapsed());
            return ScriptedHttpServer::json(200, readerBenchReply(request.target, text));
        }
        return ScriptedHttpServer::json(200, "{}");
    });
    StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("bench-token"));

    std::vector<double> early;
    std::vector<double> late;
    for (int run = 0; run < kReaderBenchRuns; ++run) {
        stamps.clear();
        KnowledgeLibraryViewModel model;
        model.setBackend(&endpoint);
        bool done = false;
        OwnedTask task;
        task.start([&](CancelToken token) -> QCoro::Task<> {
            co_await token.task(model.reader()->selectDocument(token, QStringLiteral("docs"), QStringLiteral("doc"), 0, false, 0, true));
            done = true;
        });
        QElapsedTimer limit;
        limit.start();
        while (!done && limit.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const std::size_t chunks = std::size_t(kReaderBenchChars / kReaderBenchChunk);
        if (!done || stamps.size() != chunks || model.reader()->readerText().size() != kReaderBenchChars) {
            std::fprintf(stderr, "the document did not load in %zu chunks (%zu requests, %lld characters)\n", chunks,
                         stamps.size(), static_cast<long long>(model.reader()->readerText().size()));
            return 2;
        }
        stamps.push_back(clock.nsecsElapsed());
        early.push_back(meanGapMs(stamps, 0, kReaderBenchEdge));
        late.push_back(meanGapMs(stamps, stamps.size() - 1 - kReaderBenchEdge, stamps.size() - 1));
    }
    const double earlyMs = BenchFigures::median(early);
    const double lateMs = BenchFigures::median(late);
    const bool ok = lateMs <= earlyMs * kReaderBenchGrowth + kReaderBenchNoiseMs;
    std::printf("reader: %lld characters in %lld chunks: first five %.2f ms per chunk, last five %.2f ms per chunk\n",
                static_cast<long long>(kReaderBenchChars), static_cast<long long>(kReaderBenchChars / kReaderBenchChunk),
                earlyMs, lateMs);
    std::printf("cost per chunk independent of the loaded text: %s\n", ok ? "met" : "MISSED");
    return ok ? 0 : 1;
}

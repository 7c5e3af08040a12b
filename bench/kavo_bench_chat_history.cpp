// Loading a 10,000-message conversation history into a chat view model: the whole reload
// over loopback (request, JSON, row conversion, merge and publish), the first time into an
// empty pane and again over the same transcript (row identities kept). Budget: 200 ms.
#include "../tests/app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/engine/ChatViewModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kMessages = 10000;
constexpr int kRuns = 5;
constexpr qint64 kBudgetMs = 200;

QByteArray historyBody()
{
    QJsonArray rows;
    const QString prose = QStringLiteral("Here is what I found about the report, with **a few** notes and `code` to check. ");
    for (int i = 0; i < kMessages; ++i) {
        QJsonObject row{{"timestamp", "10:42 AM"}};
        switch (i % 5) {
        case 0:
        case 2:
            row["role"] = "user";
            row["content"] = QStringLiteral("Question %1: what changed in the quarterly numbers?").arg(i);
            break;
        case 4: {
            const QJsonObject tool{{"tool_name", "read_file"},
                                   {"tool_call_id", QStringLiteral("call-%1").arg(i)},
                                   {"args_summary", "report.pdf"},
                                   {"result_preview", "Read 12 pages\nRevenue grew 4%."},
                                   {"success", true}};
            row["role"] = "tool";
            row["content"] = QString::fromUtf8(QJsonDocument(tool).toJson(QJsonDocument::Compact));
            break;
        }
        default:
            row["role"] = "assistant";
            row["content"] = prose.repeated(3);
            break;
        }
        rows.append(row);
    }
    return QJsonDocument(rows).toJson(QJsonDocument::Compact);
}

class BenchModel : public ChatViewModel
{
public:
    using ChatViewModel::setBackend;
    using ChatViewModel::setCurrentThreadID;
};

// One reload's wall time in ms, or -1 when it did not finish.
qint64 timeReload(BenchModel& model)
{
    QElapsedTimer clock;
    bool done = false;
    OwnedTask task;
    clock.start();
    task.start([&](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<> load = model.reloadHistory(token, QStringLiteral("bench"), false, false);
        co_await token.task(std::move(load));
        done = true;
    });
    QElapsedTimer limit;
    limit.start();
    while (!done && limit.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return done ? clock.elapsed() : -1;
}

qint64 median(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("com.kavo.app.*=false"));

    const QByteArray body = historyBody();
    ScriptedHttpServer server([&](const ScriptedHttpServer::Request& request) {
        if (request.target.contains("chat/messages"))
            return ScriptedHttpServer::json(200, body);
        return ScriptedHttpServer::json(200, "{}");
    });
    StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("bench-token"));

    std::vector<qint64> fresh;
    std::vector<qint64> again;
    qsizetype shown = 0;
    for (int run = 0; run < kRuns; ++run) {
        BenchModel model;
        model.setBackend(&endpoint);
        model.setCurrentThreadID(QStringLiteral("bench"));
        fresh.push_back(timeReload(model));
        again.push_back(timeReload(model));
        shown = model.messages().size();
    }
    if (std::find(fresh.begin(), fresh.end(), -1) != fresh.end() || std::find(again.begin(), again.end(), -1) != again.end()) {
        std::fprintf(stderr, "a reload did not finish\n");
        return 2;
    }
    const qint64 freshMs = median(fresh);
    const qint64 againMs = median(again);
    std::printf("history rows: %d (%lld KB), messages shown: %lld\n", kMessages, static_cast<long long>(body.size() / 1024),
                static_cast<long long>(shown));
    std::printf("reload into an empty pane:   median %lld ms over %d runs\n", static_cast<long long>(freshMs), kRuns);
    std::printf("reload over the same pane:   median %lld ms over %d runs\n", static_cast<long long>(againMs), kRuns);
    const bool ok = freshMs < kBudgetMs && againMs < kBudgetMs;
    std::printf("budget %lld ms: %s\n", static_cast<long long>(kBudgetMs), ok ? "met" : "MISSED");
    return ok ? 0 : 1;
}

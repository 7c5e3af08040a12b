// Cost of finding the newest fenced deliverable of a conversation of 10,000 messages whose
// agent replies are 1 MB each (`ResultsSession::latestFencedItem`, what the Results session
// runs when the conversation grows), and of the compact Results line of its newest reply
// (`ResultsCommitToolSummary::forAgentReplyAt`, what the transcript asks for a reply it shows).
// Budget: 20 ms per search (median and worst), CPU time of this thread; the process's first
// search, which also compiles the parser's patterns, is reported apart.
//
// The replies come from a pool of distinct 1 MB texts shared between messages, so the
// conversation fits in memory while every search still reads whole texts. Rows:
// - the newest reply is 1 MB of prose with the fence at its end (one full parse);
// - the fence is ten replies back, behind nine 1 MB replies without one;
// - the compact Results line of the newest reply, whose turn committed a deliverable.
#include "chat/bubbles/ResultsCommitToolSummary.h"
#include "chat/engine/ChatMessage.h"
#include "results/ResultsSession.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QUuid>

#include <cstdio>
#include <vector>

#include "BenchFigures.h"

namespace {

constexpr int kFenceBenchMessages = 10000;
constexpr qsizetype kFenceBenchReplyChars = 1000000;
constexpr int kFenceBenchPool = 12;
constexpr int kFenceBenchRounds = 15;
constexpr double kFenceBenchBudgetMs = 20.0;

// Markdown prose of about a million characters with inline code, links and the odd "<".
QString fenceBenchProse(int seed)
{
    QString text;
    text.reserve(kFenceBenchReplyChars + 512);
    for (int paragraph = 0; text.size() < kFenceBenchReplyChars; ++paragraph) {
        text += QStringLiteral("## Finding %1.%2\n\n").arg(seed).arg(paragraph);
        text += QStringLiteral("The run of `job-%1` finished in %2 s; costs stayed < budget while the "
                               "[dashboard](https://example.com/%1) showed *steady* demand. Next we compare "
                               "`region-%2` with last quarter and list the open questions.\n\n")
                    .arg(paragraph)
                    .arg(seed + paragraph % 13);
    }
    return text;
}

QString fenceBenchDeliverable()
{
    QString body = QStringLiteral("# Quarterly report\n\n");
    for (int i = 0; i < 400; ++i)
        body += QStringLiteral("- Line %1 of the report with **figures** and a note.\n").arg(i);
    return QStringLiteral("\n\nHere is the report:\n\n```markdown\n") + body + QStringLiteral("```\n");
}

QString fenceBenchCommitReply()
{
    return QStringLiteral("{\"ok\": true, \"deduped\": false, \"project\": {\"id\": \"%1\", \"title\": \"Quarterly "
                          "report\"}, \"revision\": {\"number\": 3}}")
        .arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
}

// User and agent messages in turn; the agent replies come from the pool.
QList<ChatMessage> fenceBenchConversation(const std::vector<QString>& pool)
{
    QList<ChatMessage> messages;
    messages.reserve(kFenceBenchMessages);
    for (int i = 0; i < kFenceBenchMessages; ++i) {
        if (i % 2 == 0)
            messages.append(ChatMessage(QStringLiteral("Question %1").arg(i), true, BubbleType::user));
        else
            messages.append(ChatMessage(pool[size_t(i / 2) % pool.size()], false, BubbleType::agent));
    }
    return messages;
}

struct FenceBenchRow
{
    const char* name;
    std::vector<double> times;
    bool found = false;
};

template<typename Work>
FenceBenchRow fenceBenchTime(const char* name, Work work)
{
    FenceBenchRow row{name, {}, false};
    for (int round = 0; round < kFenceBenchRounds; ++round) {
        const double start = BenchFigures::threadCpuMilliseconds();
        const bool found = work();
        row.times.push_back(BenchFigures::threadCpuMilliseconds() - start);
        row.found = round == 0 ? found : row.found && found;
    }
    return row;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("com.kavo.app.*=false"));

    std::vector<QString> pool;
    for (int i = 0; i < kFenceBenchPool; ++i)
        pool.push_back(fenceBenchProse(i));
    const QString fenced = pool.front() + fenceBenchDeliverable();

    // The newest reply carries the fence at its end.
    QList<ChatMessage> newest = fenceBenchConversation(pool);
    newest.last() = ChatMessage(fenced, false, BubbleType::agent);

    // The fence ten replies back.
    QList<ChatMessage> tenBack = fenceBenchConversation(pool);
    tenBack[tenBack.size() - 1 - 2 * 9] = ChatMessage(fenced, false, BubbleType::agent);

    // The newest turn committed a deliverable through the results tool.
    QList<ChatMessage> committed = fenceBenchConversation(pool);
    ChatMessage tool(fenceBenchCommitReply(), false, BubbleType::tool);
    tool.toolName = QStringLiteral("commit_results_deliverable");
    tool.toolSuccess = true;
    committed.insert(committed.size() - 1, tool);

    // The first search of the process also sets up the parser's patterns: timed apart.
    const double firstStart = BenchFigures::threadCpuMilliseconds();
    const bool firstFound = ResultsSession::latestFencedItem(newest).has_value();
    const double firstCall = BenchFigures::threadCpuMilliseconds() - firstStart;

    std::vector<FenceBenchRow> rows;
    rows.push_back(fenceBenchTime("newest fence, in the newest reply  ",
                                  [&] { return ResultsSession::latestFencedItem(newest).has_value(); }));
    rows.push_back(fenceBenchTime("newest fence, ten replies back     ",
                                  [&] { return ResultsSession::latestFencedItem(tenBack).has_value(); }));
    rows.push_back(fenceBenchTime("compact Results line, newest reply ", [&] {
        return ResultsCommitToolSummary::forAgentReplyAt(committed, committed.size() - 1).has_value();
    }));

    bool ok = true;
    std::printf("results newest fence: %d messages, agent replies of %lld characters\n", kFenceBenchMessages,
                qint64(kFenceBenchReplyChars));
    for (const FenceBenchRow& row : rows) {
        const bool rowOK = row.found && BenchFigures::median(row.times) <= kFenceBenchBudgetMs
                           && BenchFigures::worst(row.times) <= kFenceBenchBudgetMs;
        ok = ok && rowOK;
        std::printf("%s median %7.2f ms  worst %7.2f ms  budget %.0f ms  %s\n", row.name, BenchFigures::median(row.times),
                    BenchFigures::worst(row.times), kFenceBenchBudgetMs, !row.found ? "NOT FOUND" : rowOK ? "ok" : "OVER");
    }
    std::printf("first search of the process (patterns set up) %7.2f ms%s\n", firstCall, firstFound ? "" : "  NOT FOUND");
    std::printf("resident memory %.1f MB\n", BenchFigures::residentMegabytes());
    return ok ? 0 : 1;
}

// The conversation transcript with a long conversation open: opening 10,000 messages (prose,
// code, tables, tool calls) to the first painted frame (budget 500 ms), one streaming update of
// a 20,000-character reply at the tail (4 ms), scrolling by one viewport height (8 ms per
// painted frame) and the resident memory with it open (150 MB), with the application's message
// bubbles as rows. Each figure is the median of five runs' medians, each run on a list of its
// own, with the worst single frame of all runs beside it. Runs offscreen.
#include "chat/bubbles/MarkdownMessageText.h"
#include "chat/bubbles/MessageBubble.h"
#include "chat/bubbles/MessageBubbleRow.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatMessageList.h"
#include "chat/transcript/ChatTranscriptRowContent.h"
#include "text/SelectableTextHost.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QLoggingCategory>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "BenchFigures.h"

namespace {

using BenchFigures::median;
using BenchFigures::worst;
using BenchFigures::residentMegabytes;
using BenchFigures::threadCpuMilliseconds;

constexpr int kMessages = 10000;

QString codeReply(int i)
{
    return QStringLiteral("Here is the fix for module %1. The **parser** dropped the last token:\n\n"
                          "```cpp\nint parse(const Token& t) {\n    if (t.kind == Kind::End)\n        return %1;\n"
                          "    return next(t);\n}\n```\n\nRun `ctest -R parser` to check it.")
        .arg(i);
}

QString tableReply(int i)
{
    return QStringLiteral("## Results for week %1\n\n| Target | Time | Result |\n|---|---:|---|\n| core-%1 | 41 s | ok |\n"
                          "| tests-%1 | 2 min | **3 failed** |\n| docs-%1 | 9 s | ok |\n\n- [x] compile\n- [ ] sign\n\n"
                          "> Keep the changelog current.")
        .arg(i);
}

QString proseReply(int i)
{
    return QStringLiteral("I read the notes from meeting %1. The team agreed to ship on *Friday*, with the "
                          "[release checklist](https://example.com/%1) done first. Two open questions remain: the "
                          "migration of old settings and the wording of the upgrade notice. I can draft both.")
        .arg(i);
}

QString longReply(int characters)
{
    QString text;
    for (int i = 0; text.size() < characters; ++i)
        text += (i % 3 == 0 ? codeReply(i) : i % 3 == 1 ? tableReply(i) : proseReply(i)) + QStringLiteral("\n\n");
    return text.left(characters);
}

QList<ChatMessage> conversation()
{
    QList<ChatMessage> messages;
    messages.reserve(kMessages);
    for (int i = 0; i < kMessages; ++i) {
        switch (i % 8) {
        case 0:
        case 4:
            messages << ChatMessage(QStringLiteral("Question %1: what changed in the quarterly numbers?").arg(i), true,
                                    BubbleType::user);
            break;
        case 1: {
            ChatMessage tool(QStringLiteral("{\"results\": [1, 2, 3], \"query\": \"q%1\"}").arg(i), false, BubbleType::tool);
            tool.toolName = QStringLiteral("search_web");
            tool.toolSuccess = true;
            messages << tool;
            break;
        }
        case 2:
            messages << ChatMessage(codeReply(i), false, BubbleType::agent);
            break;
        case 5:
            messages << ChatMessage(tableReply(i), false, BubbleType::agent);
            break;
        default:
            messages << ChatMessage(proseReply(i), false, BubbleType::agent);
            break;
        }
    }
    return messages;
}




double ms(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

constexpr int kRuns = 5;

// One turn of the application's event loop. processEvents() called outside a running loop never
// deletes what deleteLater() was given there; the application's loop does, so rows the list
// released (the first factory's, those far from the viewport) go as they would in the
// application instead of rendering on as hidden widgets.
void turnEventLoop()
{
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// One measurement over all runs: the median of the runs' medians and the worst single frame, in
// wall time and, beside it, this thread's CPU time.
struct Figure
{
    std::vector<double> medians;
    double worstFrame = 0;
    std::vector<double> cpuMedians;
    double worstCpuFrame = 0;

    void add(const std::vector<double>& frames, const std::vector<double>& cpuFrames = {})
    {
        if (frames.empty())
            return;
        medians.push_back(median(frames));
        worstFrame = std::max(worstFrame, worst(frames));
        if (cpuFrames.empty())
            return;
        cpuMedians.push_back(median(cpuFrames));
        worstCpuFrame = std::max(worstCpuFrame, worst(cpuFrames));
    }
};

// Frames of the update and scroll runs also stay under 50 ms each.
bool report(const char* what, const Figure& figure, double budget, double frameLimit = 50, const char* unit = "ms")
{
    const double typical = median(figure.medians);
    const bool within = typical < budget && figure.worstFrame < frameLimit;
    std::printf("%-40s median %8.2f %s  worst %8.2f %s  %s %.0f %s  (medians of %d runs:", what, typical, unit,
                figure.worstFrame, unit, within ? "within" : "OVER", budget, unit, int(figure.medians.size()));
    for (double value : figure.medians)
        std::printf(" %.2f", value);
    std::printf(")\n");
    if (!figure.cpuMedians.empty()) {
        std::printf("%-40s   cpu %8.2f %s  worst %8.2f %s  (medians of %d runs:", "", median(figure.cpuMedians), unit,
                    figure.worstCpuFrame, unit, int(figure.cpuMedians.size()));
        for (double value : figure.cpuMedians)
            std::printf(" %.2f", value);
        std::printf(")\n");
    }
    return within;
}

// How far the tail reply's text view falls short of its text, in points (0: all of it shows).
int tailTextShortfall(const ChatMessageList& list, const QUuid& id)
{
    MessageBubbleRow* row = list.messageRow(id);
    auto* content = row ? qobject_cast<ChatTranscriptRowContent*>(row->content()) : nullptr;
    MarkdownMessageText* text = content ? content->bubble()->textView() : nullptr;
    if (!text)
        return -1;
    return std::max(0, int(std::ceil(text->host()->document()->size().height())) - text->height());
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("com.kavo.app.*=false"));

    // The engine has the conversation in memory; the list is what is measured.
    ChatViewModel viewModel;
    QList<ChatMessage> messages = conversation();
    const QString reply = longReply(20000);
    ChatMessage streaming(reply.left(18000), false, BubbleType::agent);
    streaming.isStreaming = true;
    messages << streaming;
    viewModel.setMessages(messages);
    // A loaded history: its bubbles are already shown, none plays an arrival.
    viewModel.refreshMaterializedBubbleIDs();
    const double baseline = residentMegabytes();

    Figure open;
    Figure updates;
    Figure scrolls;
    std::vector<double> jumps;
    int liveRows = 0;
    int shortfall = 0;
    double resident = 0;
    // Each run opens a list of its own on the same conversation, streams the tail reply from
    // 18,000 to 20,000 characters and scrolls up from the end.
    for (int run = 0; run < kRuns; ++run) {
        viewModel.modifyMessage(viewModel.messages().size() - 1,
                                [&](ChatMessage& tail) { tail.text = reply.left(18000); });

        // Open: build the list, show it and paint the first frame at the tail.
        QElapsedTimer opening;
        opening.start();
        ChatMessageList list(&viewModel);
        // The rows the application shows: full message bubbles.
        MessageBubble::Fields base;
        base.renderCache = list.renderCache();
        list.setRowContentFactory(ChatTranscriptRowContent::factory(base, list.rowActions(), {}));
        list.resize(900, 800);
        list.show();
        turnEventLoop();
        list.repaint();
        open.add({ms(opening)});
        liveRows = list.liveRowCount();

        // Streaming: the engine's flushes grow the tail reply by a few dozen characters each; one
        // update is the list's rebuild plus the repaint of what changed.
        {
            std::vector<double> frames;
            std::vector<double> cpuFrames;
            for (qsizetype length = 18000 + 37; length <= reply.size(); length += 37) {
                viewModel.modifyMessage(viewModel.messages().size() - 1,
                                        [&](ChatMessage& tail) { tail.text = reply.left(length); });
                QElapsedTimer timer;
                timer.start();
                const double cpuStart = threadCpuMilliseconds();
                list.reloadNow();
                list.viewport()->repaint();
                cpuFrames.push_back(threadCpuMilliseconds() - cpuStart);
                frames.push_back(ms(timer));
                turnEventLoop();
            }
            updates.add(frames, cpuFrames);
            // The row grew with its text: what is measured is the reply as it is shown.
            list.reloadNow();
            shortfall = std::max(shortfall, tailTextShortfall(list, viewModel.messages().last().id()));
        }

        // Scrolling: one viewport height at a time from the tail upwards, idle frames in between
        // (where rows just beyond the viewport are made ahead of time).
        {
            std::vector<double> frames;
            std::vector<double> cpuFrames;
            QScrollBar* bar = list.verticalScrollBar();
            for (int step = 0; step < 60 && bar->value() > 0; ++step) {
                QElapsedTimer timer;
                timer.start();
                const double cpuStart = threadCpuMilliseconds();
                bar->setValue(bar->value() - list.viewport()->height());
                list.viewport()->repaint();
                cpuFrames.push_back(threadCpuMilliseconds() - cpuStart);
                frames.push_back(ms(timer));
                turnEventLoop();
            }
            scrolls.add(frames, cpuFrames);
            // A long jump into rows never seen before.
            QElapsedTimer jump;
            jump.start();
            bar->setValue(bar->maximum() / 3);
            list.viewport()->repaint();
            jumps.push_back(ms(jump));
        }
        turnEventLoop();
        if (run == kRuns - 1)
            resident = residentMegabytes();
    }

    bool ok = true;
    ok = report("open 10,000 messages to first paint", open, 500, 500) && ok;
    std::printf("%-40s %d of %d rows exist as widgets\n", "", liveRows, int(viewModel.messages().size()));
    ok = report("streaming update, 20,000-char reply", updates, 4) && ok;
    std::printf("%-40s %d pt of the streamed reply not shown  %s\n", "", shortfall, shortfall == 0 ? "ok" : "CLIPPED");
    ok = shortfall == 0 && ok;
    ok = report("scroll one viewport height", scrolls, 8) && ok;
    std::printf("%-40s %8.2f ms  (median of %d runs)\n", "jump to an unseen third of the list", median(jumps), kRuns);
    const bool memoryOk = resident < 150;
    ok = ok && memoryOk;
    std::printf("%-40s %8.1f MB (the conversation itself: %.1f MB before the list)  %s 150 MB\n", "resident memory", resident,
                baseline, memoryOk ? "within" : "OVER");
    return ok ? 0 : 1;
}

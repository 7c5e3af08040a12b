// Two costs of the application shell. The Markdown export of a conversation of 20,000 messages
// (budget 100 ms), and bringing the whole menu bar up to date after a state-hub change (budget
// 2 ms). Reports median and worst of repeated runs.
#include "app/AppState.h"
#include "chat/engine/BackgroundAgentManager.h"
#include "platform/HotkeyManager.h"
#include "window/ConversationExportCommands.h"
#include "window/KavoCommands.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QMainWindow>
#include <QMenuBar>

#include <cstdio>
#include <vector>

#include "BenchFigures.h"

namespace {

QJsonObject benchConversation(int messages)
{
    QJsonArray list;
    for (int i = 0; i < messages; ++i)
        list.append(QJsonObject{{"role", i % 2 ? "assistant" : "user"},
                                {"content", QStringLiteral("Message %1: a paragraph of ordinary length that a person or "
                                                           "the agent would write in a working conversation.")
                                                .arg(i)}});
    return {{"title", "A long conversation"}, {"messages", list}};
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const QJsonObject document = benchConversation(20000);
    std::vector<double> exports;
    for (int run = 0; run < 20; ++run) {
        QElapsedTimer timer;
        timer.start();
        const std::optional<QString> markdown = ConversationExportCommands::markdownDocument(document);
        exports.push_back(timer.nsecsElapsed() / 1e6);
        if (!markdown)
            return 1;
    }
    std::printf("markdown export, 20000 messages: median %.2f ms, worst %.2f ms (budget 100 ms)\n",
                BenchFigures::median(exports), BenchFigures::worst(exports));
    BenchFigures::budgets().checkAtMost(BenchFigures::median(exports), 100, "markdown export");

    QMainWindow window;
    AppState state;
    BackgroundAgentManager agent;
    HotkeyManager dashboard(HotkeyProfile::dashboard);
    KavoCommands commands(&state, &agent, nullptr, &dashboard, nullptr, nullptr);
    commands.install(window.menuBar());
    std::vector<double> updates;
    for (int run = 0; run < 500; ++run) {
        QElapsedTimer timer;
        timer.start();
        state.setHasPendingShellConfirmation(run % 2 == 0); // observed: brings every item up to date
        updates.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("menu bar update after a state change: median %.3f ms, worst %.3f ms (budget 2 ms)\n",
                BenchFigures::median(updates), BenchFigures::worst(updates));
    BenchFigures::budgets().checkAtMost(BenchFigures::median(updates), 2, "menu bar update");
    return BenchFigures::budgets().exitStatus();
}

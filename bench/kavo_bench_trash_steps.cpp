// Cost on the GUI thread of one Trash step with 10,000 conversations and 2,000 in the Trash:
// a restore and its rollback, an erase and its rollback, an empty-Trash snapshot and its
// restore, and moving 1,000 conversations to the Trash (with 100 refused coming back). The
// budget of a single step is 5 ms; the 1,000-conversation move must stay under a 16 ms frame.
// Figures are for the list changes themselves, and again with the sidebar's row rebuild.
#include "design/EffectiveAppearance.h"
#include "design/ThemeController.h"
#include "design/ThemePackLoader.h"
#include "window/TrashListSteps.h"
#include "window/sidebar/SidebarConversationListView.h"
#include "window/sidebar/SidebarListState.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <vector>

#include "BenchFigures.h"

namespace {

Conversation trashBenchConversation(int index)
{
    Conversation conversation;
    conversation.threadID = QStringLiteral("thread-%1").arg(index, 5, 10, QLatin1Char('0'));
    conversation.title = QStringLiteral("Conversation about topic %1").arg(index);
    conversation.createdAt = QStringLiteral("2026-11-%1T10:15:00Z").arg(1 + index % 28, 2, 10, QLatin1Char('0'));
    return conversation;
}

struct TrashBenchLists
{
    QList<Conversation> conversations;
    QList<Conversation> trashed;
    QStringList order;
};

TrashBenchLists trashBenchLists()
{
    TrashBenchLists lists;
    for (int index = 0; index < 10000; ++index) {
        lists.conversations.append(trashBenchConversation(index));
        lists.order.append(lists.conversations.last().threadID);
    }
    for (int index = 0; index < 2000; ++index)
        lists.trashed.append(trashBenchConversation(20000 + index));
    return lists;
}

// Runs `step` 40 times on fresh copies (after 5 warm-up runs) and prints median and worst.
bool trashBenchMeasure(const char* name, double budgetMs, SidebarConversationListView* sidebar,
                       const std::function<void(TrashBenchLists&)>& step)
{
    const TrashBenchLists base = trashBenchLists();
    std::vector<double> times;
    for (int round = -5; round < 40; ++round) {
        TrashBenchLists lists = base;
        lists.conversations.detach();
        lists.trashed.detach();
        lists.order.detach();
        QElapsedTimer timer;
        timer.start();
        step(lists);
        if (sidebar) {
            SidebarListContent content;
            content.conversations = lists.conversations;
            content.trashedConversations = lists.trashed;
            content.sidebarOrder = lists.order;
            sidebar->setContent(content);
        }
        if (round >= 0)
            times.push_back(timer.nsecsElapsed() / 1e6);
    }
    const double median = BenchFigures::median(times);
    const double worst = BenchFigures::worst(times);
    const bool ok = median < budgetMs;
    std::printf("%-44s %s median %7.3f ms  worst %7.3f ms  (budget %.0f ms) %s\n", name,
                sidebar ? "+sidebar" : "lists   ", median, worst, budgetMs, ok ? "ok" : "OVER");
    return ok;
}

} // namespace

int main(int argc, char* argv[])
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("com.kavo.app.*=false"));
    EffectiveAppearance appearance(false);
    ThemeController controller(ThemePackLoader::shared(), nullptr, &appearance);
    SidebarListState state;
    SidebarConversationListView sidebar(&state);
    sidebar.resize(280, 900);
    sidebar.show();

    const QString middleTrash = trashBenchConversation(21000).threadID;
    QSet<QString> thousand;
    QSet<QString> refused;
    for (int index = 0; index < 1000; ++index) {
        thousand.insert(trashBenchConversation(index * 10).threadID);
        if (index % 10 == 0)
            refused.insert(trashBenchConversation(index * 10).threadID);
    }

    const std::vector<std::pair<const char*, std::function<void(TrashBenchLists&)>>> steps{
        {"restore (local change)",
         [&](TrashBenchLists& l) { TrashListSteps::restore({l.conversations, l.trashed, l.order}, middleTrash); }},
        {"restore and rollback",
         [&](TrashBenchLists& l) {
             const TrashListSteps::Lists lists{l.conversations, l.trashed, l.order};
             TrashListSteps::rollBackRestore(lists, TrashListSteps::restore(lists, middleTrash));
         }},
        {"erase and rollback",
         [&](TrashBenchLists& l) {
             if (const std::optional<Conversation> kept = TrashListSteps::erase(l.trashed, middleTrash))
                 TrashListSteps::appendToTrash(l.trashed, *kept);
         }},
        {"empty Trash and restore of its snapshot",
         [&](TrashBenchLists& l) {
             const QList<Conversation> snapshot = l.trashed;
             l.trashed.clear();
             l.trashed = snapshot;
         }},
    };
    bool ok = true;
    for (const auto& [name, step] : steps) {
        ok = trashBenchMeasure(name, 5, nullptr, step) && ok;
        trashBenchMeasure(name, 5, &sidebar, step);
    }
    const auto moveThousand = [&](TrashBenchLists& l) {
        const TrashListSteps::Lists lists{l.conversations, l.trashed, l.order};
        const QList<Conversation> removed = TrashListSteps::moveOut(lists, thousand);
        TrashListSteps::putBackRefused(lists, removed, refused);
    };
    ok = trashBenchMeasure("move 1,000 to Trash, 100 refused back", 16, nullptr, moveThousand) && ok;
    trashBenchMeasure("move 1,000 to Trash, 100 refused back", 16, &sidebar, moveThousand);
    std::printf("resident memory %.0f MB\n", BenchFigures::residentMegabytes());
    return ok ? 0 : 1;
}

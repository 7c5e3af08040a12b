// Cost of a conversation-list reload in the sidebar: 10,000 conversations (300 folders, 1,000
// archived, 1,000 trashed), scrolled to the middle with a selection and an open rename field.
// Each reload rebuilds the rows from the main window's values and repaints the list; the budget
// is 20 ms (median and 90th percentile). Also reports a scroll step's repaint against a 60 fps frame (16.7 ms), and checks
// that selection, scroll position and the rename field survive every reload.
#include "design/EffectiveAppearance.h"
#include "design/KavoLayout.h"
#include "design/ThemeController.h"
#include "design/ThemePackLoader.h"
#include "window/sidebar/SidebarConversationListCanvas.h"
#include "window/sidebar/SidebarConversationListView.h"
#include "window/sidebar/SidebarListState.h"
#include "window/sidebar/SidebarRenameField.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "BenchFigures.h"

namespace {

using BenchFigures::median;
using BenchFigures::worst;

double benchPercentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    return values[size_t(fraction * double(values.size() - 1))];
}

Conversation benchConversation(int index, const QString& folderID, bool archived)
{
    Conversation conversation;
    conversation.threadID = QStringLiteral("thread-%1").arg(index, 5, 10, QLatin1Char('0'));
    conversation.title = QStringLiteral("Conversation about topic %1").arg(index);
    conversation.createdAt = QStringLiteral("2026-11-%1T10:15:00Z").arg(1 + index % 28, 2, 10, QLatin1Char('0'));
    if (!folderID.isEmpty())
        conversation.folderID = folderID;
    if (archived)
        conversation.archived = true;
    if (index % 17 == 0)
        conversation.pinned = true;
    return conversation;
}

// 300 folders; 9,000 active conversations of which two thirds are filed; 1,000 archived;
// 1,000 in the trash. The order mixes the folders between the unfiled conversations.
SidebarListContent benchContent()
{
    SidebarListContent content;
    for (int index = 0; index < 300; ++index) {
        ConversationFolder folder;
        folder.id = QStringLiteral("folder-%1").arg(index);
        folder.name = QStringLiteral("Project %1").arg(index);
        folder.sortOrder = index;
        content.folders.append(folder);
    }
    int folderCursor = 0;
    for (int index = 0; index < 10000; ++index) {
        const bool archived = index % 10 == 9;
        const bool filed = !archived && index % 3 != 0;
        const QString folderID = filed ? content.folders.at(folderCursor++ % 300).id : QString();
        content.conversations.append(benchConversation(index, folderID, archived));
        if (!archived && !filed)
            content.sidebarOrder.append(content.conversations.last().threadID);
        if (index % 10 == 0)
            content.sidebarOrder.append(content.folders.at((index / 10) % 300).id);
    }
    for (int index = 0; index < 1000; ++index)
        content.trashedConversations.append(benchConversation(20000 + index, QString(), false));
    for (int index = 0; index < 50; ++index)
        content.mentionedThreadIDs.insert(content.conversations.at(index * 97).threadID);
    return content;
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

    SidebarListContent content = benchContent();
    SidebarListState state;
    QSet<QString> expanded;
    for (int index = 0; index < 300; index += 3)
        expanded.insert(content.folders.at(index).id);
    state.setExpandedFolderIDs(expanded);

    bool ok = true;
    for (KavoLayout layout : {KavoLayout::Modern, KavoLayout::Classic}) {
        SidebarConversationListView view(&state);
        KavoLayoutEnvironment::setLayout(&view, layout);
        view.resize(280, 900);
        view.setContent(content);
        view.show();
        QApplication::processEvents();

        SidebarConversationListCanvas* list = view.list();
        QScrollBar* bar = list->verticalScrollBar();
        bar->setValue(bar->maximum() / 2);
        // Select and rename rows in view.
        const int firstShown = list->itemAt(QPoint(10, 0));
        const Conversation* shown = nullptr;
        for (int index = firstShown; index < firstShown + 10 && !shown; ++index)
            shown = list->model().conversation(list->model().items.at(index));
        // A copy: every reload replaces the rows it points into.
        const Conversation renamed = *shown;
        state.setSelectedConversationIDs({renamed.threadID});
        view.startInlineRename(renamed);
        state.setRenameText(QStringLiteral("Half-typed title"));
        // What the reloads keep: the rows as they are shown now (a selection made from outside the
        // list, as here, brings a row cut by the edge into view first).
        const int anchorItem = list->itemAt(QPoint(10, 0));
        const QString anchorKey = list->model().itemKey(list->model().items.at(anchorItem));
        const int anchorTop = list->itemRect(anchorItem).top();

        std::vector<double> reloads;
        bool kept = true;
        // The first rounds grow the allocator's pools; they are not counted.
        for (int round = -5; round < 40; ++round) {
            // A reload brings new copies of every record; one title differs.
            SidebarListContent reloaded = content;
            reloaded.conversations[round + 5].title = QStringLiteral("Renamed %1").arg(round);
            QElapsedTimer timer;
            timer.start();
            view.setContent(reloaded);
            list->viewport()->repaint();
            if (round < 0)
                continue;
            reloads.push_back(timer.nsecsElapsed() / 1e6);
            if (qEnvironmentVariableIsSet("KAVO_BENCH_VERBOSE"))
                std::printf("  reload %d: %.2f ms\n", round, reloads.back());
            const int top = list->itemAt(QPoint(10, 0));
            kept = kept && list->model().itemKey(list->model().items.at(top)) == anchorKey
                && list->itemRect(top).top() == anchorTop && list->renameField()->isVisible()
                && list->renameField()->text() == QStringLiteral("Half-typed title")
                && state.selectedConversationIDs().contains(renamed.threadID);
        }

        std::vector<double> scrolls;
        for (int step = 0; step < 60; ++step) {
            QElapsedTimer timer;
            timer.start();
            bar->setValue(bar->value() + (step % 2 ? -1 : 1) * bar->pageStep() / 3);
            list->viewport()->repaint();
            scrolls.push_back(timer.nsecsElapsed() / 1e6);
        }

        const char* name = layout == KavoLayout::Modern ? "modern" : "classic";
        // Judged on the 90th percentile: on a shared machine the single worst round measures the
        // scheduler more than the list.
        const bool reloadOK = median(reloads) < 20 && benchPercentile(reloads, 0.9) < 20;
        const bool scrollOK = median(scrolls) < 16.7;
        std::printf("%-8s %lld rows  reload median %6.2f ms  90%% %6.2f ms  worst %6.2f ms  %s\n", name,
                    qint64(list->model().items.size()), median(reloads), benchPercentile(reloads, 0.9), worst(reloads),
                    reloadOK ? "within 20 ms" : "OVER 20 ms");
        std::printf("%-8s scroll step median %6.2f ms  worst %6.2f ms  %s\n", name, median(scrolls), worst(scrolls),
                    scrollOK ? "within a 60 fps frame" : "SLOWER than 60 fps");
        std::printf("%-8s selection, scroll and rename field kept: %s\n", name, kept ? "yes" : "NO");
        ok = ok && reloadOK && scrollOK && kept;
    }
    std::printf("resident memory %.1f MB\n", BenchFigures::residentMegabytes());
    return ok ? 0 : 1;
}

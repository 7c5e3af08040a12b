#include "design/MotionContextProvider.h"
#include "design/WrappedTextLabel.h"
#include "kanban/KanbanBoardHighlights.h"
#include "kanban/KanbanBoardView.h"
#include "kanban/KanbanCard.h"
#include "kanban/KanbanColumn.h"
#include "kanban/KanbanCreateSheet.h"
#include "kanban/KanbanRetryCountdown.h"
#include "kanban/KanbanTaskDrawer.h"
#include "kanban/KanbanViewModel.h"
#include "platform/AppClock.h"
#include "platform/ReduceMotion.h"
#include "platform/UserDefaults.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimeZone>
#include <QTimer>
#include <QToolButton>

#include <memory>

namespace {

KanbanTask showcaseTask(const QString& id, const QString& status, qint64 priority = 3, const QString& assignee = QStringLiteral("general"))
{
    KanbanTask task;
    task.id = id;
    task.title = QStringLiteral("Task ") + id;
    task.status = status;
    task.priority = priority;
    task.assignee = assignee;
    return task;
}

KanbanRun boardRun(const QString& outcome, const QString& error = {}, const QString& next = {})
{
    KanbanRun run;
    run.id = QStringLiteral("run-") + outcome;
    run.outcome = outcome;
    run.error = error;
    run.nextAction = next;
    return run;
}

QStringList menuTitles(QMenu* menu)
{
    QStringList titles;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator())
            titles << action->text();
    }
    return titles;
}

// Every state a card can show, for the rendered board.
QList<KanbanTask> boardShowcase()
{
    QList<KanbanTask> tasks;
    KanbanTask todo = showcaseTask("a1", "todo", 1);
    todo.title = QStringLiteral("Draft the quarterly summary for the design review");
    todo.tags = {"writing", "q3", "review", "urgent", "draft"};
    tasks << todo;
    KanbanTask triage = showcaseTask("a2", "todo", 4, "triage");
    triage.title = QStringLiteral("Sort incoming requests");
    triage.metadata = QJsonObject{{"specifier_profile", "researcher"}};
    tasks << triage;
    KanbanTask ready = showcaseTask("b1", "ready", 2);
    ready.title = QStringLiteral("Collect invoices from mail");
    ready.parentIDs = {"a1", "a2"};
    tasks << ready;
    KanbanTask running = showcaseTask("c1", "in_progress", 3, "researcher");
    running.title = QStringLiteral("Compare three flight options");
    tasks << running;
    KanbanTask blocked = showcaseTask("d1", "blocked", 5);
    blocked.title = QStringLiteral("Renew the domain");
    blocked.failureCount = 2;
    tasks << blocked;
    KanbanTask done = showcaseTask("e1", "done", 7);
    done.title = QStringLiteral("Rename photos");
    tasks << done;
    KanbanTask cancelled = showcaseTask("f1", "cancelled", 3);
    cancelled.title = QString();
    cancelled.failureCount = 1;
    tasks << cancelled;
    return tasks;
}

} // namespace

// The board's lanes, cards and bookkeeping, drawn offscreen from a model fed by snapshots.
class TestKanbanBoard : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        UserDefaults::standard().setValue("kavo_kanban_lanes_by_profile", false);
        UserDefaults::standard().setValue("kavo_kanban_profile_filter", QString());
    }

    void laneTitlesColoursAndRules_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("drops");
        QTest::addColumn<bool>("clears");
        QTest::newRow("todo") << "todo" << "To do" << true << false;
        QTest::newRow("ready") << "ready" << "Ready" << true << false;
        QTest::newRow("in progress") << "in_progress" << "In progress" << false << false;
        QTest::newRow("blocked") << "blocked" << "Blocked" << true << false;
        QTest::newRow("done") << "done" << "Done" << false << true;
        QTest::newRow("cancelled") << "cancelled" << "Cancelled" << false << true;
        QTest::newRow("other") << "gave_up" << "Gave_up" << false << false;
        QTest::newRow("words") << "on HOLD now" << "On Hold Now" << false << false;
    }

    void laneTitlesColoursAndRules()
    {
        QFETCH(QString, status);
        QFETCH(QString, title);
        QFETCH(bool, drops);
        QFETCH(bool, clears);
        QCOMPARE(KanbanColumn::laneTitle(status), title);
        QCOMPARE(KanbanColumn::acceptsDrops(status), drops);
        QCOMPARE(KanbanColumn::offersClear(status), clears);
        const KavoTheme& theme = KavoTheme::standard();
        if (title == QLatin1String("Gave_up"))
            QCOMPARE(KanbanColumn::laneColor(status, theme, KavoAppearance::Light), theme.accent.base);
    }

    void clearTexts()
    {
        QCOMPARE(KanbanColumn::clearDialogTitle("done", 1), QStringLiteral("Clear 1 done task?"));
        QCOMPARE(KanbanColumn::clearDialogTitle("cancelled", 3), QStringLiteral("Clear 3 cancelled tasks?"));
        QCOMPARE(KanbanColumn::clearDialogMessage("done"),
                 QStringLiteral("This permanently deletes done tasks and their run history. Parents of active child tasks are kept."));
        QCOMPARE(KanbanColumn::clearDialogTitle("done", 50, true), QStringLiteral("Clear all done tasks?"));
        QVERIFY(KanbanColumn::clearDialogMessage("done", true).contains(QStringLiteral("including those this lane does not show")));
        QCOMPARE(KanbanColumn::clearToolTip("cancelled"), QStringLiteral("Clear cancelled tasks (parents of active children are kept)"));
        QCOMPARE(KanbanColumn::clearAccessibleName("cancelled"), QStringLiteral("Clear cancelled tasks"));
        QCOMPARE(KanbanColumn::clearAccessibleHint("cancelled"),
                 QStringLiteral("Permanently removes cancelled tasks that are not parents of active work"));
    }

    void inflightCount_data()
    {
        QTest::addColumn<QByteArray>("health");
        QTest::addColumn<qint64>("count"); // -1: no count shown
        QTest::newRow("int") << QByteArray("{\"dispatcher\":{\"inflight_workers\":4}}") << qint64(4);
        QTest::newRow("string") << QByteArray("{\"dispatcher\":{\"inflight_workers\":\"3\"}}") << qint64(3);
        QTest::newRow("signed string") << QByteArray("{\"dispatcher\":{\"inflight_workers\":\"+7\"}}") << qint64(7);
        QTest::newRow("bad string") << QByteArray("{\"dispatcher\":{\"inflight_workers\":\"3 \"}}") << qint64(0);
        QTest::newRow("double") << QByteArray("{\"dispatcher\":{\"inflight_workers\":2.9}}") << qint64(2);
        QTest::newRow("huge double") << QByteArray("{\"dispatcher\":{\"inflight_workers\":1e300}}") << qint64(0);
        QTest::newRow("bool") << QByteArray("{\"dispatcher\":{\"inflight_workers\":true}}") << qint64(0);
        QTest::newRow("no key") << QByteArray("{\"dispatcher\":{}}") << qint64(-1);
        QTest::newRow("no dispatcher") << QByteArray("{}") << qint64(-1);
    }

    void inflightCount()
    {
        QFETCH(QByteArray, health);
        QFETCH(qint64, count);
        const std::optional<qint64> read = KanbanBoardView::inflightWorkers(jsonObject(health));
        QCOMPARE(read.value_or(-1), count);
    }

    void createSheetTags_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QStringList>("tags");
        QTest::newRow("two") << "alpha, beta" << QStringList{"alpha", "beta"};
        QTest::newRow("commas only") << ",,," << QStringList();
        QTest::newRow("repeats kept") << "a, b,,a ," << QStringList{"a", "b", "a"};
        QTest::newRow("tabs trimmed") << "\tx\t" << QStringList{"x"};
        QTest::newRow("empty") << "" << QStringList();
    }

    void createSheetTags()
    {
        QFETCH(QString, input);
        QFETCH(QStringList, tags);
        QCOMPARE(KanbanCreateSheet::parseTags(input), tags);
        QVERIFY(KanbanCreateSheet::isBlank(" \t"));
        QVERIFY(!KanbanCreateSheet::isBlank(" a"));
    }

    void lanesFlashWhereTasksArriveAndCleanUpOnce()
    {
        QDateTime now = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
        KanbanBoardHighlights highlights([&now] { return now; });
        highlights.appear({}, true);
        // The board appeared empty: the first tasks are a baseline and flash nothing.
        QVERIFY(highlights.update({showcaseTask("t1", "todo"), showcaseTask("t2", "todo")}, true));
        QVERIFY(highlights.laneFlashUntil().isEmpty());
        // A move flashes the destination lane only.
        QVERIFY(highlights.update({showcaseTask("t1", "ready"), showcaseTask("t2", "todo")}, true));
        QVERIFY(highlights.isFlashing("ready"));
        QVERIFY(!highlights.isFlashing("todo"));
        QVERIFY(highlights.flashStarted());
        now = now.addMSecs(500);
        QVERIFY(highlights.update({showcaseTask("t1", "ready"), showcaseTask("t2", "blocked")}, true));
        now = now.addMSecs(200); // the first flash has ended, the second goes on
        QVERIFY(!highlights.isFlashing("ready"));
        QVERIFY(highlights.isFlashing("blocked"));
        now = now.addMSecs(500);
        highlights.removeExpiredFlashes();
        QVERIFY(highlights.laneFlashUntil().isEmpty());
        // A task that goes flashes nothing; an unchanged snapshot is no change.
        QVERIFY(highlights.update({showcaseTask("t1", "ready")}, true));
        QVERIFY(!highlights.flashStarted());
        QVERIFY(!highlights.update({showcaseTask("t1", "ready")}, true));
    }

    void arrivalsFollowTheBaseline_data()
    {
        QTest::addColumn<int>("initial");
        QTest::addColumn<bool>("animate");
        QTest::addColumn<int>("arrivingAtFirst");
        QTest::newRow("two tasks arrive") << 2 << true << 2;
        QTest::newRow("three are the baseline") << 3 << true << 0;
        QTest::newRow("reduced motion marks none") << 2 << false << 0;
    }

    void arrivalsFollowTheBaseline()
    {
        QFETCH(int, initial);
        QFETCH(bool, animate);
        QFETCH(int, arrivingAtFirst);
        QList<KanbanTask> tasks;
        for (int i = 0; i < initial; ++i)
            tasks << showcaseTask(QStringLiteral("t%1").arg(i), "todo");
        KanbanBoardHighlights highlights;
        highlights.appear(tasks, animate);
        QCOMPARE(highlights.arrivingCardIDs().size(), arrivingAtFirst);
        QCOMPARE(highlights.seenCardIDs().size(), initial);
        tasks << showcaseTask("late", "todo");
        highlights.update(tasks, true);
        QVERIFY(highlights.arrivingCardIDs().contains("late"));
        highlights.cardMaterialized("late");
        QVERIFY(!highlights.arrivingCardIDs().contains("late"));
        // A second appearance takes no new baseline.
        highlights.appear(tasks, true);
        QVERIFY(!highlights.arrivingCardIDs().contains("late"));
    }

    void cardRulesPickTheRunAndTheEntries()
    {
        QVERIFY(!KanbanCard::hasGivenUp({}));
        QVERIFY(KanbanCard::hasGivenUp({boardRun("gave_up")}));
        QVERIFY(!KanbanCard::hasGivenUp({boardRun("blocked"), boardRun("gave_up")}));
        KanbanRun quiet = boardRun("blocked");
        KanbanRun talking = boardRun("crashed", "boom", "retry later");
        QCOMPARE(KanbanCard::diagnosticsRun({quiet, talking})->id, talking.id);
        QCOMPARE(KanbanCard::diagnosticsRun({quiet})->id, quiet.id);
        QVERIFY(!KanbanCard::diagnosticsRun({}));
        KanbanTask untitled = showcaseTask("x9", "todo");
        untitled.title.clear();
        QCOMPARE(KanbanCard::confirmTitle(KanbanCard::CardConfirmAction::cancel, untitled),
                 QString::fromUtf8("Cancel \u201cx9\u201d?"));
        QCOMPARE(KanbanCard::confirmTitle(KanbanCard::CardConfirmAction::remove, showcaseTask("x", "done")),
                 QString::fromUtf8("Remove \u201cTask x\u201d?"));
    }

    void cardMenusFollowTheStatus_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("contextMenu");
        QTest::addColumn<QStringList>("titles");
        const QString details = QString::fromUtf8("Show details\u2026");
        const QString move = QString::fromUtf8("Move to\u2026");
        const QString priority = QString::fromUtf8("Change priority\u2026");
        const QString cancel = QString::fromUtf8("Cancel task\u2026");
        const QString remove = QString::fromUtf8("Remove from board\u2026");
        QTest::newRow("todo context") << "todo" << true
                                      << QStringList{details, move, priority, QString::fromUtf8("Block\u2026"), cancel};
        QTest::newRow("todo actions") << "todo" << false << QStringList{details, "Block", cancel};
        QTest::newRow("blocked") << "blocked" << true << QStringList{details, "Unblock", move, priority, cancel};
        QTest::newRow("gave up") << "gave_up" << true
                                 << QStringList{details, move, priority, QString::fromUtf8("Block\u2026"), cancel};
        QTest::newRow("done") << "done" << true << QStringList{details, remove};
        QTest::newRow("cancelled") << "cancelled" << true << QStringList{details, "Restart", remove};
    }

    void cardMenusFollowTheStatus()
    {
        QFETCH(QString, status);
        QFETCH(bool, contextMenu);
        QFETCH(QStringList, titles);
        KanbanViewModel model;
        KanbanCard card(&model);
        card.setTask(showcaseTask("m1", status, 4));
        std::unique_ptr<QMenu> menu(card.buildMenu(contextMenu, nullptr));
        QCOMPARE(menuTitles(menu.get()), titles);
        if (contextMenu && status == QLatin1String("todo")) {
            QMenu* moves = menu->actions().at(2)->menu();
            QCOMPARE(menuTitles(moves), (QStringList{"Ready", "Blocked"}));
            QMenu* priorities = menu->actions().at(3)->menu();
            QCOMPARE(priorities->actions().size(), 9);
            QVERIFY(!priorities->actions().at(3)->isEnabled()); // P4, the current one
        }
    }

    // A title longer than two lines of a narrow card ends its second line with "…" (a word too
    // long for the card breaks inside it instead of running off its edge); one that fits is shown whole.
    void cardTitleCutShowsAsOne_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("cut");
        QTest::newRow("narrow lane") << "Water the tomatoes and the beans" << 150 << true;
        QTest::newRow("long title") << "Write the weekly report for the whole team and send it out" << 220 << true;
        QTest::newRow("fits") << "Water the tomatoes" << 320 << false;
    }
    void cardTitleCutShowsAsOne()
    {
        QFETCH(QString, title);
        QFETCH(int, width);
        QFETCH(bool, cut);
        KanbanViewModel model;
        KanbanCard card(&model);
        KanbanTask task = showcaseTask("t1", "done");
        task.title = title;
        card.setTask(task);
        card.resize(width, card.heightForWidth(width));
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        WrappedTextLabel* label = card.findChildren<WrappedTextLabel*>().first();
        QCOMPARE(label->text(), title);
        QTRY_COMPARE(label->width(), label->contentsRect().width());
        const QString shown = label->shownText();
        const QStringList lines = shown.split(QLatin1Char('\n'));
        QVERIFY2(lines.size() <= 2, qPrintable(shown));
        // Every line shown lies inside the label, and the label shows all its lines.
        const QFontMetrics metrics(label->font());
        for (const QString& line : lines)
            QVERIFY2(metrics.horizontalAdvance(line) <= label->width(), qPrintable(line));
        QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(QString::number(label->height())));
        QCOMPARE(shown.endsWith(QChar(0x2026)), cut);
        if (!cut)
            QCOMPARE(QString(shown).replace(QLatin1Char('\n'), QLatin1Char(' ')), title);
    }

    // A card at the window's far corner opens its menus inside the window, not past its edges.
    void cardMenusOpenInsideTheWindow_data()
    {
        QTest::addColumn<bool>("contextMenu");
        QTest::newRow("context menu") << true;
        QTest::newRow("actions menu") << false;
    }
    void cardMenusOpenInsideTheWindow()
    {
        QFETCH(bool, contextMenu);
        KanbanViewModel model;
        QWidget window;
        window.resize(520, 360);
        window.move(20, 20);
        auto* card = new KanbanCard(&model, &window);
        card->setTask(showcaseTask("m1", "todo"));
        card->setGeometry(window.width() - 200, window.height() - 90, 190, 80);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect room(window.mapToGlobal(QPoint(0, 0)), window.size());
        QRect opened;
        if (contextMenu) {
            const QPoint at(card->width() - 6, card->height() - 6);
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, card->mapToGlobal(at));
            QApplication::sendEvent(card, &event);
            QPointer<QMenu> menu;
            QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())));
            opened = menu->geometry();
            menu->close();
        } else {
            // The button's menu runs its own loop until it closes.
            QTimer::singleShot(0, &window, [&opened] {
                if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                    opened = menu->geometry();
                    menu->close();
                }
            });
            card->actionsButton()->showMenu();
        }
        QVERIFY(opened.isValid());
        QVERIFY2(room.contains(opened), qPrintable(QStringLiteral("menu at %1,%2 %3x%4 in a window at %5,%6 %7x%8")
                                                       .arg(opened.x()).arg(opened.y()).arg(opened.width()).arg(opened.height())
                                                       .arg(room.x()).arg(room.y()).arg(room.width()).arg(room.height())));
    }

    void cardShowsChipsTagsAndMarks()
    {
        KanbanViewModel model;
        KanbanCard card(&model);
        KanbanTask task = showcaseTask("c7", "cancelled", 12);
        task.tags = {"a", "b", "c", "d", "e"};
        task.failureCount = 2;
        card.setTask(task);
        const QStringList texts = card.visibleTexts();
        QVERIFY(texts.contains("P12"));
        QVERIFY(texts.contains("+2"));
        QVERIFY(!texts.contains("d"));
        QVERIFY(card.findChild<QToolButton*>() != nullptr);
        task.tags = {"a", "b", "c"};
        task.status = QStringLiteral("todo");
        card.setTask(task);
        QVERIFY(!card.visibleTexts().contains("+0"));
    }

    void laneDropsMoveOnlyAcrossAllowedLanes()
    {
        KanbanViewModel model;
        model.applySnapshot({showcaseTask("t1", "todo"), showcaseTask("t2", "done")});
        KanbanColumn ready("ready", &model);
        KanbanColumn progress("in_progress", &model);
        KanbanColumn todo("todo", &model);
        const auto mimeFor = [](const KanbanTask& task) {
            auto* mime = new QMimeData;
            mime->setData(kKanbanTaskMimeType, QJsonDocument(task.toJson()).toJson());
            return std::unique_ptr<QMimeData>(mime);
        };
        QVERIFY(!progress.handleDrop(mimeFor(showcaseTask("t1", "todo")).get()));
        QVERIFY(!todo.handleDrop(mimeFor(showcaseTask("t1", "todo")).get()));
        QVERIFY(!ready.handleDrop(mimeFor(showcaseTask("gone", "todo")).get()));
        QVERIFY(!ready.handleDrop(nullptr));
        // Without a backend the move itself fails in the model, but the drop is taken.
        QVERIFY(ready.handleDrop(mimeFor(showcaseTask("t1", "todo")).get()));
    }

    void laneShowsCountEmptyAndClear()
    {
        KanbanViewModel model;
        KanbanColumn done("done", &model);
        done.setTasks({}, {}, true);
        QVERIFY(done.showsEmpty());
        QCOMPARE(done.countText(), QStringLiteral("0"));
        QVERIFY(done.clearButton()->isHidden());
        done.setTasks({showcaseTask("d1", "done")}, {}, true);
        QVERIFY(!done.showsEmpty());
        QVERIFY(!done.clearButton()->isHidden());
        KanbanCard* card = done.card("d1");
        QVERIFY(card && card->isDragDisabled());
        // The same task again keeps its card.
        done.setTasks({showcaseTask("d1", "done", 2)}, {}, true);
        QCOMPARE(done.card("d1"), card);
        done.clearButton()->click();
        QTRY_VERIFY(done.clearDialog());
        QCOMPARE(done.clearDialog()->text(), QStringLiteral("Clear 1 done task?"));
        done.clearDialog()->findChild<QPushButton*>("KanbanClearConfirmKeep")->click();
        QTRY_VERIFY(!done.clearDialog());
    }

    // Return and Escape on a confirmation that deletes or cancels keep what is there.
    void destructiveConfirmationsDefaultToKeeping_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("menuItem");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("clear a lane") << QStringLiteral("done") << QString() << QStringLiteral("Keep");
        QTest::newRow("remove a task") << QStringLiteral("done") << QStringLiteral("Remove from board\u2026")
                                       << QStringLiteral("Keep");
        QTest::newRow("cancel a task") << QStringLiteral("todo") << QStringLiteral("Cancel task\u2026")
                                       << QStringLiteral("Don\u2019t cancel");
    }
    void destructiveConfirmationsDefaultToKeeping()
    {
        QFETCH(QString, status);
        QFETCH(QString, menuItem);
        QFETCH(QString, refusal);
        KanbanViewModel model;
        KanbanColumn lane(status, &model);
        lane.setTasks({showcaseTask("d1", status)}, {}, true);
        lane.show();
        QPointer<QMessageBox> box;
        if (menuItem.isEmpty()) {
            lane.clearButton()->click();
            QTRY_VERIFY(lane.clearDialog());
            box = lane.clearDialog();
        } else {
            KanbanCard* card = lane.card("d1");
            QVERIFY(card);
            std::unique_ptr<QMenu> menu(card->buildMenu(true, nullptr));
            QAction* item = nullptr;
            for (QAction* action : menu->actions())
                item = action->text() == menuItem ? action : item;
            QVERIFY2(item, qPrintable(menuItem));
            item->trigger();
            QTRY_VERIFY(card->confirmDialog());
            box = card->confirmDialog();
        }
        QTRY_VERIFY(box->isVisible());
        QVERIFY(box->defaultButton());
        QCOMPARE(box->defaultButton()->text(), refusal);
        QCOMPARE(box->escapeButton(), box->defaultButton());
        QCOMPARE(box->buttonRole(box->defaultButton()), QMessageBox::RejectRole);
        box->defaultButton()->click();
        QTRY_VERIFY(!box || !box->isVisible());
    }

    void boardHidesItsToolbarForHostsAndShowsSearch()
    {
        KanbanViewModel model;
        model.applySnapshot(boardShowcase());
        KanbanBoardView hosted(&model, false, std::nullopt);
        hosted.resize(1200, 600);
        hosted.show();
        QVERIFY(hosted.toolbar()->isHidden());
        QVERIFY(hosted.searchField()->isVisible());
        QVERIFY(hosted.resultsStrip()->isHidden());
        QCOMPARE(hosted.lane("todo")->cardOrder(), (QStringList{"a1", "a2"}));
        QCOMPARE(hosted.lane("gave_up"), nullptr);

        KanbanBoardView board(&model, true, QStringLiteral("thread-1"));
        board.show();
        QVERIFY(board.toolbar()->isVisible());
        QVERIFY(board.conversationCheckBox()->isVisible());
        QVERIFY(!board.conversationCheckBox()->isChecked());
        QVERIFY(board.triageBadge()->isVisible());
        QCOMPARE(board.triageBadge()->text(), QStringLiteral("Triage (1)"));
        model.setSearchQuery(QStringLiteral("domain"));
        QVERIFY(board.searchClearButton()->isVisible());
        model.setSearchResults({showcaseTask("d1", "blocked"), showcaseTask("zz", "todo")});
        QVERIFY(board.resultsStrip()->isVisible());
        QCOMPARE(board.resultChips().size(), 2);
        board.resultChips().at(1)->click(); // a task outside the board: selected, no drawer
        QCOMPARE(model.selectedTaskID(), std::optional<QString>("zz"));
        QVERIFY(board.scrim()->isHidden());
        board.searchClearButton()->click();
        QVERIFY(model.searchQuery().isEmpty());
        QVERIFY(board.resultsStrip()->isHidden());
        KanbanBoardView noThread(&model, true, QString());
        QVERIFY(noThread.conversationCheckBox()->isHidden());
    }

    void aRetryWaitCountsDownOnTheCardAsInItsDrawer()
    {
        ManualClock clock;
        const QDateTime start(QDate(2030, 1, 1), QTime(12, 0), Qt::UTC);
        KanbanViewModel model;
        model.setClock([&clock, start] { return start.addMSecs(clock.nowMs()); });
        model.retryCountdown()->setClock(clock);
        KanbanTask waiting = showcaseTask("w1", "ready");
        waiting.nextEligibleAt = QStringLiteral("2030-01-01T12:00:59Z");
        model.applySnapshot({waiting, showcaseTask("w2", "todo")});
        KanbanBoardView board(&model, false, std::nullopt);
        board.resize(1200, 600);
        board.show();
        KanbanCard* card = board.lane("ready")->card("w1");
        QVERIFY(card->visibleTexts().contains(QStringLiteral("Retry in 59 seconds")));
        model.setSelectedTaskID(QStringLiteral("w1"));
        QVERIFY(board.drawer());
        QCOMPARE(qobject_cast<KanbanTaskDrawer*>(board.drawer())->retryLabel()->text(), QStringLiteral("Retry in 59 seconds"));

        clock.advance(1000);
        QVERIFY(card->visibleTexts().contains(QStringLiteral("Retry in 58 seconds")));
        QCOMPARE(qobject_cast<KanbanTaskDrawer*>(board.drawer())->retryLabel()->text(), QStringLiteral("Retry in 58 seconds"));
        QCOMPARE(card->retryLine()->accessibleName(), QStringLiteral("Retry in 58 seconds"));

        // Once the wait is over the line goes, and nothing beats any more.
        clock.advance(58000);
        QVERIFY(!card->retryLine()->isVisibleTo(card));
        QVERIFY(qobject_cast<KanbanTaskDrawer*>(board.drawer())->retryLabel()->isHidden());
        QVERIFY(!model.retryCountdown()->isRunning());
    }

    void fewCardsArriveWhenTheBoardOpens()
    {
        KanbanViewModel model;
        model.applySnapshot({showcaseTask("n1", "todo"), showcaseTask("n2", "ready")});
        KanbanBoardView board(&model, false, std::nullopt);
        board.show();
        QCOMPARE(board.highlights().arrivingCardIDs().size(), 2);
        QVERIFY(board.lane("todo")->card("n1")->graphicsEffect());
        // Each card reports its arrival once it has fully appeared.
        QTRY_VERIFY_WITH_TIMEOUT(board.highlights().arrivingCardIDs().isEmpty(), 10000);
        QVERIFY(!board.lane("todo")->card("n1")->graphicsEffect());
    }

    void laneShowingPartOfItsStatusSaysAllGo()
    {
        KanbanViewModel model;
        QList<KanbanTask> tasks;
        for (int i = 0; i < 60; ++i)
            tasks << showcaseTask(QStringLiteral("d%1").arg(i), "done");
        tasks << showcaseTask("c1", "cancelled", 3, "researcher");
        tasks << showcaseTask("c2", "cancelled", 3, "general");
        model.applySnapshot(tasks);
        KanbanBoardView board(&model, false, std::nullopt);
        board.show();
        QCOMPARE(board.lane("done")->cardOrder().size(), 50);
        QVERIFY(board.lane("done")->showsPartOfStatus());
        QVERIFY(!board.lane("cancelled")->showsPartOfStatus());
        UserDefaults::standard().setValue("kavo_kanban_profile_filter", "researcher");
        QVERIFY(board.lane("cancelled")->showsPartOfStatus());
        board.lane("cancelled")->clearButton()->click();
        QTRY_VERIFY(board.lane("cancelled")->clearDialog());
        QCOMPARE(board.lane("cancelled")->clearDialog()->text(), QStringLiteral("Clear all cancelled tasks?"));
        board.lane("cancelled")->clearDialog()->reject();
    }

    void profileFilterAndRowsFollowTheSettings()
    {
        KanbanViewModel model;
        model.applySnapshot(boardShowcase());
        KanbanBoardView board(&model, true, std::nullopt);
        board.show();
        UserDefaults::standard().setValue("kavo_kanban_profile_filter", "researcher");
        QCOMPARE(board.lane("in_progress")->cardOrder(), QStringList{"c1"});
        QCOMPARE(board.lane("todo")->cardOrder(), QStringList());
        UserDefaults::standard().setValue("kavo_kanban_profile_filter", "");
        QCOMPARE(board.lane("todo")->cardOrder().size(), 2);
        UserDefaults::standard().setValue("kavo_kanban_lanes_by_profile", true);
        QCOMPARE(board.profileRows(), (QStringList{"general", "researcher", "triage"}));
        QCOMPARE(board.lane("todo", QStringLiteral("triage"))->cardOrder(), QStringList{"a2"});
    }

    void boardRenders_data() { addAppearanceRows(); }
    void boardRenders()
    {
        const RowAppearance appearance;
        KanbanViewModel model;
        model.applySnapshot(boardShowcase());
        model.setHighlightCoordinatorBatchID(QString());
        KanbanBoardView board(&model, true, QStringLiteral("thread-1"));
        board.resize(1280, 640);
        board.show();
        model.setSearchResults({showcaseTask("d1", "blocked")});
        QVERIFY(QTest::qWaitForWindowExposed(&board));
        QTest::qWait(700);
        QVERIFY(board.grab().save(shotPath(QStringLiteral("kanban-board-") + appearance.suffix())));
    }
};

KAVO_TEST(TestKanbanBoard)
#include "TestKanbanBoard.moc"

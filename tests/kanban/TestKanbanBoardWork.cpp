#include "kanban/KanbanBoardView.h"
#include "kanban/KanbanCard.h"
#include "kanban/KanbanCardLayout.h"
#include "kanban/KanbanColumn.h"
#include "kanban/KanbanViewModel.h"
#include "design/CompletionShrink.h"
#include "design/WrappedTextLabel.h"
#include "support/EventTypeCounter.h"
#include "support/TestRegistry.h"

#include <QEvent>
#include <QHash>
#include <QImage>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVariantAnimation>

namespace {

const QStringList kWorkBoardStatuses{"todo", "ready", "in_progress", "blocked", "done"};

QList<KanbanTask> workBoardTasks()
{
    QList<KanbanTask> tasks;
    for (int i = 0; i < 30; ++i) {
        KanbanTask task;
        task.id = QStringLiteral("w%1").arg(i);
        task.title = QStringLiteral("Work item %1 with a title long enough to wrap").arg(i);
        task.status = kWorkBoardStatuses.at(i % kWorkBoardStatuses.size());
        task.priority = i % 4;
        tasks << task;
    }
    return tasks;
}

KanbanEvent workBoardEvent(const QString& kind, const QString& taskID, const QString& note = {}, const QString& to = {})
{
    KanbanEvent event;
    event.kanbanEvent = kind;
    event.taskID = taskID;
    event.toStatus = to;
    if (!note.isEmpty())
        event.progressNote = note;
    return event;
}

// What each card on the board has done so far, by task id.
struct CardWork
{
    KanbanCard* card = nullptr;
    int rebuilds = 0;
    int runLines = 0;
    int titleMeasures = 0;
};

int titleMeasures(const KanbanCard* card)
{
    int total = 0;
    for (const WrappedTextLabel* label : card->findChildren<WrappedTextLabel*>())
        total += label->measureCount();
    return total;
}

QHash<QString, CardWork> boardWork(const KanbanBoardView& board)
{
    QHash<QString, CardWork> work;
    for (const QString& status : KanbanBoardView::kLaneStatuses) {
        const KanbanColumn* lane = board.lane(status);
        for (const QString& id : lane->cardOrder()) {
            KanbanCard* card = lane->card(id);
            work.insert(id, {card, card->rebuildCount(), card->runLinesRefreshCount(), titleMeasures(card)});
        }
    }
    return work;
}

// The board as the event loop leaves it after a batch: reloaded and laid out.
void settle(KanbanBoardView& board)
{
    board.flushPendingReload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    // Each pass lays out one level, whose own request waits for the next: a lane whose hint
    // changed as its cards laid out asks its row only then.
    for (int level = 0; level < 8; ++level)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

// A board of `tasks` shown at a fixed size.
struct ShownWorkBoard
{
    explicit ShownWorkBoard(const QList<KanbanTask>& tasks = workBoardTasks())
        : board(&withSnapshot(model, tasks), false, std::nullopt)
    {
        board.resize(1200, 800);
        board.show();
        exposed = QTest::qWaitForWindowExposed(&board);
    }

    static KanbanViewModel& withSnapshot(KanbanViewModel& model, const QList<KanbanTask>& tasks)
    {
        model.applySnapshot(tasks);
        return model;
    }

    KanbanViewModel model;
    KanbanBoardView board;
    bool exposed = false;
};

} // namespace

// The work one batch of stream events costs the board: cards keep their widgets and only the
// cards whose task or runs changed redo anything; titles are not wrapped again and the lanes'
// row is not laid out again while no lane's height changes.
class TestKanbanBoardWork : public QObject
{
    Q_OBJECT
private slots:
    void progressNotesRedoOnlyTheProgressLine()
    {
        ShownWorkBoard shown;
        QVERIFY(shown.exposed);
        KanbanViewModel& model = shown.model;
        KanbanBoardView& board = shown.board;
        // Every in-progress card shows a note, so the next notes change no card's height.
        QList<KanbanEvent> first;
        for (const QString& id : board.lane("in_progress")->cardOrder())
            first << workBoardEvent("progress", id, QStringLiteral("reading the inbox"));
        model.applyEventBatch(first);
        settle(board);
        const QHash<QString, CardWork> before = boardWork(board);
        EventTypeCounter rowLayouts(QEvent::LayoutRequest);
        QWidget* row = board.lane("todo")->parentWidget();
        row->installEventFilter(&rowLayouts);

        QList<KanbanEvent> notes;
        for (const QString& id : board.lane("in_progress")->cardOrder())
            notes << workBoardEvent("progress", id, QStringLiteral("writing the summary"));
        model.applyEventBatch(notes);
        settle(board);

        const QHash<QString, CardWork> after = boardWork(board);
        QCOMPARE(after.size(), before.size());
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            const CardWork& now = after.value(it.key());
            QCOMPARE(now.card, it->card);
            QCOMPARE(now.rebuilds, it->rebuilds);
            QCOMPARE(now.runLines, it->runLines);
            QCOMPARE(now.titleMeasures, it->titleMeasures);
        }
        QVERIFY(board.lane("in_progress")->card("w2")->visibleTexts().contains(QStringLiteral("writing the summary")));
        QCOMPARE(rowLayouts.count, 0);
    }

    // Every card of a lane showing its first progress line lays the lane out once: the card at
    // its end moves once, not once per card above it.
    void firstProgressLinesLayTheLaneOutOnce()
    {
        ShownWorkBoard shown;
        QVERIFY(shown.exposed);
        KanbanViewModel& model = shown.model;
        KanbanBoardView& board = shown.board;
        settle(board);
        const KanbanColumn* lane = board.lane("in_progress");
        const QStringList order = lane->cardOrder();
        QVERIFY(order.size() >= 4);
        KanbanCard* last = lane->card(order.last());
        const int top = last->y();
        EventTypeCounter moves(QEvent::Move);
        last->installEventFilter(&moves);

        QList<KanbanEvent> notes;
        for (const QString& id : order)
            notes << workBoardEvent("progress", id, QStringLiteral("reading the inbox"));
        model.applyEventBatch(notes);
        settle(board);

        QVERIFY(last->y() > top);
        QCOMPARE(moves.count, 1);
        for (const QString& id : order)
            QVERIFY(lane->card(id)->visibleTexts().contains(QStringLiteral("reading the inbox")));
    }

    // A batch lays a long lane out more than once, at its width with and without the scroll bar:
    // each card measures its content once per width, not again at every layout of the lane.
    void longLaneMeasuresEachCardOncePerWidth()
    {
        QList<KanbanTask> tasks;
        for (int i = 0; i < 40; ++i) {
            KanbanTask task;
            task.id = QStringLiteral("long%1").arg(i);
            task.title = QStringLiteral("Long lane item %1 with a title long enough to wrap").arg(i);
            task.status = QStringLiteral("in_progress");
            tasks << task;
        }
        ShownWorkBoard shown(tasks);
        QVERIFY(shown.exposed);
        KanbanViewModel& model = shown.model;
        KanbanBoardView& board = shown.board;
        settle(board);
        const KanbanColumn* lane = board.lane("in_progress");
        const QStringList order = lane->cardOrder();
        QCOMPARE(order.size(), 40);
        const auto measures = [&] {
            int total = 0;
            for (const QString& id : order)
                total += static_cast<KanbanCardLayout*>(lane->card(id)->layout())->measureCount();
            return total;
        };
        QScrollBar* bar = lane->findChild<QScrollArea*>()->verticalScrollBar();
        QVERIFY(bar->isVisible());
        const int before = measures();

        QList<KanbanEvent> notes;
        for (const QString& id : order)
            notes << workBoardEvent("progress", id, QStringLiteral("reading the inbox"));
        model.applyEventBatch(notes);
        settle(board);

        for (const QString& id : order)
            QVERIFY(lane->card(id)->visibleTexts().contains(QStringLiteral("reading the inbox")));
        const int measured = measures() - before;
        QVERIFY2(measured <= 2 * int(order.size()), qPrintable(QString::number(measured)));
    }

    // Lanes paint their rounded corners on the board's own colour, so the board fills nothing
    // under them.
    void lanesPaintTheirCornersOnTheBoardsColour()
    {
        ShownWorkBoard shown;
        QVERIFY(shown.exposed);
        KanbanBoardView& board = shown.board;
        settle(board);
        const QColor backdrop = board.palette().color(QPalette::Window);
        for (const QString& status : KanbanBoardView::kLaneStatuses) {
            KanbanColumn* lane = board.lane(status);
            QVERIFY(lane->testAttribute(Qt::WA_OpaquePaintEvent));
            const QImage picture = lane->grab().toImage();
            QCOMPARE(picture.pixelColor(0, 0), backdrop);
            QCOMPARE(picture.pixelColor(picture.width() - 1, picture.height() - 1), backdrop);
            QVERIFY(picture.pixelColor(picture.width() / 2, picture.height() - 3) != backdrop);
        }
    }

    void statusBatchRebuildsOnlyTheCardsItChanged()
    {
        ShownWorkBoard shown;
        QVERIFY(shown.exposed);
        KanbanViewModel& model = shown.model;
        KanbanBoardView& board = shown.board;
        settle(board);
        const QHash<QString, CardWork> before = boardWork(board);
        // An open menu on a card the batch leaves in its lane stays open.
        KanbanCard* menuCard = board.lane("todo")->card("w5");
        QVERIFY(menuCard);
        QMenu* menu = menuCard->actionsButton()->menu();
        menu->popup(menuCard->mapToGlobal(QPoint(0, 0)));
        QVERIFY(QTest::qWaitForWindowExposed(menu));

        // w0 stays in its lane with a new assignee; w1 moves from ready to blocked.
        KanbanEvent reassigned = workBoardEvent("status", "w0", {}, "todo");
        reassigned.assignee = QStringLiteral("researcher");
        model.applyEventBatch({reassigned, workBoardEvent("status", "w1", {}, "blocked"),
                               workBoardEvent("progress", "w5", QStringLiteral("note"))});
        settle(board);

        const QHash<QString, CardWork> after = boardWork(board);
        QCOMPARE(after.size(), before.size());
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            const CardWork& now = after.value(it.key());
            if (it.key() == QLatin1String("w1")) {
                QVERIFY(board.lane("blocked")->card("w1"));
                continue;
            }
            QCOMPARE(now.card, it->card);
            QCOMPARE(now.rebuilds, it->rebuilds + (it.key() == QLatin1String("w0") ? 1 : 0));
            QCOMPARE(now.runLines, it->runLines + (it.key() == QLatin1String("w0") ? 1 : 0));
        }
        QCOMPARE(board.lane("todo")->card("w0")->task().assignee, QStringLiteral("researcher"));
        QVERIFY(menu->isVisible());
        menu->close();
    }

    // Card titles paint from a picture of their text: the board repainted paints none of them
    // again, and a title that changed is painted again.
    void repaintPaintsNoUnchangedTitle()
    {
        ShownWorkBoard shown;
        QVERIFY(shown.exposed);
        KanbanViewModel& model = shown.model;
        KanbanBoardView& board = shown.board;
        settle(board);
        board.repaint();
        const auto titleRenders = [&board] {
            QHash<const WrappedTextLabel*, int> renders;
            for (const QString& status : KanbanBoardView::kLaneStatuses) {
                const KanbanColumn* lane = board.lane(status);
                for (const QString& id : lane->cardOrder()) {
                    for (const WrappedTextLabel* label : lane->card(id)->findChildren<WrappedTextLabel*>())
                        renders.insert(label, label->keptText().renderCount());
                }
            }
            return renders;
        };
        const QHash<const WrappedTextLabel*, int> before = titleRenders();
        int painted = 0;
        for (int renders : before)
            painted += renders > 0;
        QVERIFY(painted >= 4);
        board.repaint();
        QCOMPARE(titleRenders(), before);

        QList<KanbanTask> tasks = workBoardTasks();
        tasks.first().title = QStringLiteral("A title never shown before");
        tasks.first().updatedAt = QStringLiteral("2031-01-01T12:00:00Z");
        const KanbanTask renamed = tasks.first();
        model.applySnapshot(tasks);
        settle(board);
        board.repaint();
        const KanbanCard* card = board.lane(renamed.status)->card(renamed.id);
        const WrappedTextLabel* title = card->findChildren<WrappedTextLabel*>().first();
        QCOMPARE(title->text(), renamed.title);
        QVERIFY(title->keptText().renderCount() > before.value(title));
    }

    // Done cards paint shrunk from a picture of their face: the board repainted renders none of
    // them again, and a done card whose task changed renders its face again.
    void repaintRendersNoUnchangedDoneCard()
    {
        ShownWorkBoard shown;
        QVERIFY(shown.exposed);
        KanbanViewModel& model = shown.model;
        KanbanBoardView& board = shown.board;
        settle(board);
        const KanbanColumn* lane = board.lane("done");
        for (const QString& id : lane->cardOrder()) {
            QVariantAnimation* shrinking = lane->card(id)->completionShrink()->animation();
            shrinking->setCurrentTime(shrinking->totalDuration());
        }
        board.repaint();
        QHash<QString, int> renders;
        for (const QString& id : lane->cardOrder()) {
            const CompletionShrink* shrink = lane->card(id)->completionShrink();
            QVERIFY(shrink->sourceRenderCount() >= 1);
            renders.insert(id, shrink->sourceRenderCount());
        }
        QVERIFY(renders.size() >= 2);

        board.repaint();
        for (const QString& id : lane->cardOrder())
            QCOMPARE(lane->card(id)->completionShrink()->sourceRenderCount(), renders.value(id));

        KanbanEvent reassigned = workBoardEvent("status", "w4", {}, "done");
        reassigned.assignee = QStringLiteral("researcher");
        model.applyEventBatch({reassigned});
        settle(board);
        board.repaint();
        KanbanCard* changed = lane->card("w4");
        QVERIFY(changed->completionShrink()->sourceRenderCount() > renders.value("w4"));
        QVERIFY(changed->visibleTexts().join(' ').contains(QStringLiteral("researcher")));
    }
};

KAVO_TEST(TestKanbanBoardWork)
#include "TestKanbanBoardWork.moc"

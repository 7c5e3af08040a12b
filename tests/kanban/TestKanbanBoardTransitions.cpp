#include "kanban/KanbanBoardView.h"
#include "kanban/KanbanCard.h"
#include "kanban/KanbanCardFlights.h"
#include "kanban/KanbanColumn.h"
#include "kanban/KanbanPanelOverlay.h"
#include "kanban/KanbanViewModel.h"
#include "platform/UserDefaults.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"

#include <QGraphicsEffect>
#include <QTest>

namespace {

KanbanTask movingTask(const QString& id, const QString& status, qint64 priority, int revision)
{
    KanbanTask task;
    task.id = id;
    task.title = QStringLiteral("Task ") + id;
    task.status = status;
    task.priority = priority;
    task.assignee = QStringLiteral("general");
    task.updatedAt = QStringLiteral("2030-01-01T12:00:%1.000000Z").arg(revision, 2, 10, QLatin1Char('0'));
    return task;
}

QList<KanbanTask> movingBoard(const QString& statusOfB, int revision)
{
    return {movingTask("a", "todo", 1, 0), movingTask("b", statusOfB, 2, revision), movingTask("c", "todo", 3, 0),
            movingTask("d", "ready", 1, 0)};
}

} // namespace

// How cards and the drawer come, go and change place, with and without reduced motion.
class TestKanbanBoardTransitions : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { UserDefaults::standard().remove(QStringLiteral("kavo_motion_preference")); }

    void cardsMoveBetweenLanes_data()
    {
        QTest::addColumn<QString>("preference");
        QTest::addColumn<bool>("flies");
        QTest::newRow("standard") << "standard" << true;
        QTest::newRow("vivid") << "vivid" << true;
        QTest::newRow("calm") << "calm" << false;
    }

    void cardsMoveBetweenLanes()
    {
        QFETCH(QString, preference);
        QFETCH(bool, flies);
        UserDefaults::standard().setValue(QStringLiteral("kavo_motion_preference"), preference);
        KanbanViewModel model;
        model.applySnapshot(movingBoard("todo", 1));
        KanbanBoardView board(&model, false, std::nullopt);
        board.resize(1200, 700);
        board.show();
        QVERIFY(QTest::qWaitForWindowExposed(&board));
        // The first fill appears in place.
        QCOMPARE(board.cardFlights()->runningCount(), 0);
        QPointer<KanbanCard> stays = board.lane("todo")->card("c");

        model.applySnapshot(movingBoard("ready", 2));
        board.flushPendingReload();
        KanbanCard* moved = board.lane("ready")->card("b");
        QVERIFY(moved);
        QVERIFY(!board.lane("todo")->card("b"));
        QCOMPARE(board.lane("todo")->card("c"), stays.data()); // reused by id
        if (flies) {
            // "b" flies to its new lane (hidden there until it lands); "c" slides up into its place.
            QCOMPARE(board.cardFlights()->movingCount(), 2);
            QVERIFY(moved->graphicsEffect());
        } else {
            // Reduced motion: the old card fades where it was, the new one fades in; nothing moves.
            QCOMPARE(board.cardFlights()->movingCount(), 0);
            QCOMPARE(board.cardFlights()->runningCount(), 1);
        }
        QTRY_COMPARE_WITH_TIMEOUT(board.cardFlights()->runningCount(), 0, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!moved->graphicsEffect(), 5000);
        QVERIFY(!board.cardFlights()->isVisible());
    }

    void removedCardFadesOut()
    {
        KanbanViewModel model;
        model.applySnapshot(movingBoard("todo", 1));
        KanbanBoardView board(&model, false, std::nullopt);
        board.resize(1200, 700);
        board.show();
        QVERIFY(QTest::qWaitForWindowExposed(&board));
        QList<KanbanTask> fewer = movingBoard("todo", 1);
        fewer.removeLast();
        model.applySnapshot(fewer);
        board.flushPendingReload();
        QVERIFY(!board.lane("ready")->card("d"));
        QCOMPARE(board.cardFlights()->runningCount(), 1);
        QCOMPARE(board.cardFlights()->movingCount(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(board.cardFlights()->runningCount(), 0, 5000);
    }

    void drawerSlidesInAndOut_data()
    {
        QTest::addColumn<QString>("preference");
        QTest::addColumn<bool>("slides");
        QTest::newRow("standard") << "standard" << true;
        QTest::newRow("calm") << "calm" << false;
    }

    void drawerSlidesInAndOut()
    {
        QFETCH(QString, preference);
        QFETCH(bool, slides);
        UserDefaults::standard().setValue(QStringLiteral("kavo_motion_preference"), preference);
        KanbanViewModel model;
        model.applySnapshot(movingBoard("todo", 1));
        KanbanBoardView board(&model, false, std::nullopt);
        board.drawerFactory = [](KanbanViewModel*, const QString&, QWidget* parent) { return new QWidget(parent); };
        board.resize(1200, 700);
        board.show();
        QVERIFY(QTest::qWaitForWindowExposed(&board));
        const int restingX = 1200 - 540;
        model.setSelectedTaskID(QStringLiteral("a"));
        board.flushPendingReload();
        QPointer<QWidget> drawer = board.drawer();
        QVERIFY(drawer);
        QVERIFY(drawer->graphicsEffect()); // fading in
        QCOMPARE(drawer->x() > restingX, slides);
        QTRY_VERIFY_WITH_TIMEOUT(!drawer->graphicsEffect(), 5000);
        QCOMPARE(drawer->x(), restingX);

        model.setSelectedTaskID(std::nullopt);
        board.flushPendingReload();
        QVERIFY(!board.drawer());
        QCOMPARE(board.leavingDrawer(), drawer.data());
        QTRY_VERIFY_WITH_TIMEOUT(!drawer, 5000);
        QVERIFY(!board.scrim()->isVisible());
    }
};

KAVO_TEST(TestKanbanBoardTransitions)
#include "TestKanbanBoardTransitions.moc"

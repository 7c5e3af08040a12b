#include "design/KeyboardFocusRing.h"
#include "kanban/KanbanCard.h"
#include "kanban/KanbanColumn.h"
#include "kanban/KanbanViewModel.h"
#include "support/TestRegistry.h"

#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <QHBoxLayout>

// A card's focus ring in a lane as narrow as the board makes it in the smallest window (six lanes
// in 800 points): the ring lies within what the lane shows of its cards, not cut at its edge.
class TestKanbanCardRingInLane : public QObject
{
    Q_OBJECT
private slots:
    void ringLiesWithinTheLane_data()
    {
        QTest::addColumn<int>("laneWidth");
        // Whether the card's chips and buttons keep their whole size there (the title gives way).
        QTest::addColumn<bool>("partsWhole");
        QTest::newRow("the smallest window's lane") << 119 << true;
        QTest::newRow("a lane at its minimum") << 100 << false;
        QTest::newRow("a roomy lane") << 260 << true;
    }
    void ringLiesWithinTheLane()
    {
        QFETCH(int, laneWidth);
        QFETCH(bool, partsWhole);
        KanbanViewModel model;
        QWidget window;
        auto* row = new QHBoxLayout(&window);
        row->setContentsMargins(0, 0, 0, 0);
        auto* lane = new KanbanColumn(QStringLiteral("todo"), &model, &window);
        row->addWidget(lane);
        lane->setFixedWidth(laneWidth);
        KanbanTask task;
        task.id = QStringLiteral("t1");
        task.title = QStringLiteral("Write the weekly report for the garden club");
        task.status = QStringLiteral("todo");
        task.priority = 2;
        task.assignee = QStringLiteral("researcher");
        lane->setTasks({task}, {}, false);
        window.resize(laneWidth, 320);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        KanbanCard* card = lane->card(task.id);
        QVERIFY(card);
        QTRY_VERIFY(card->isVisible());
        card->setFocus(Qt::TabFocusReason);
        auto* ring = card->findChild<QWidget*>(QStringLiteral("KeyboardFocusRing"), Qt::FindDirectChildrenOnly);
        QVERIFY(ring);
        QTRY_VERIFY(ring->isVisible());
        auto* scroll = lane->findChild<QScrollArea*>();
        QVERIFY(scroll);
        QWidget* shown = scroll->viewport();
        const QRect ringShown(ring->mapTo(shown, QPoint(0, 0)), ring->size());
        QVERIFY2(shown->rect().contains(ringShown),
                 qPrintable(QStringLiteral("ring %1,%2 %3x%4 in a lane showing %5x%6")
                                .arg(ringShown.x())
                                .arg(ringShown.y())
                                .arg(ringShown.width())
                                .arg(ringShown.height())
                                .arg(shown->width())
                                .arg(shown->height())));
        if (!partsWhole)
            return;
        QLabel* priority = nullptr;
        for (QLabel* label : card->findChildren<QLabel*>()) {
            if (label->text() == QLatin1String("P2"))
                priority = label;
        }
        QVERIFY(priority);
        QVERIFY2(priority->width() >= priority->minimumSizeHint().width(),
                 qPrintable(QStringLiteral("the priority chip %1 wide, needs %2").arg(priority->width()).arg(priority->minimumSizeHint().width())));
        QCOMPARE(card->actionsButton()->size(), QSize(18, 18));
    }
};

KAVO_TEST(TestKanbanCardRingInLane)
#include "TestKanbanCardRingInLane.moc"

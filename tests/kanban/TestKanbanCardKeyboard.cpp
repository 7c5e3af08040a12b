#include "kanban/KanbanCard.h"
#include "kanban/KanbanViewModel.h"
#include "support/TabWalkHost.h"
#include "support/TestRegistry.h"

#include <QApplication>
#include <QTest>
#include <QToolButton>

// A card by keys: Tab reaches the card and its actions button, every stop of the card shows its
// focus, and the card opens its task as a click does.
class TestKanbanCardKeyboard : public QObject
{
    Q_OBJECT
private slots:
    void actionsButtonIsReachedAndMarked()
    {
        KanbanViewModel model;
        TabWalkHost host{KavoLayout::Modern, QSize(360, 240)};
        auto* card = new KanbanCard(&model, &host);
        KanbanTask task;
        task.id = QStringLiteral("t1");
        task.title = QStringLiteral("Write the weekly report");
        task.status = QStringLiteral("todo");
        task.priority = 2;
        card->setTask(task);
        host.addPart(card);
        QVERIFY(host.showActive());
        const QList<TabStop> stops = host.stopsInside();
        bool reached = false;
        bool cardReached = false;
        for (const TabStop& stop : stops) {
            reached = reached || stop.widget == card->actionsButton();
            cardReached = cardReached || stop.widget == card;
        }
        QVERIFY(reached);
        QVERIFY(cardReached);
        QVERIFY2(unmarkedTabStops(stops).isEmpty(), qPrintable(unmarkedTabStops(stops).join(QStringLiteral(", "))));
    }

    void cardOpensItsTaskByKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void cardOpensItsTaskByKeys()
    {
        QFETCH(int, key);
        KanbanViewModel model;
        TabWalkHost host{KavoLayout::Modern, QSize(360, 240)};
        auto* card = new KanbanCard(&model, &host);
        KanbanTask task;
        task.id = QStringLiteral("t1");
        task.title = QStringLiteral("Water the plants");
        task.status = QStringLiteral("ready");
        card->setTask(task);
        int opened = 0;
        card->onOpenDetail = [&opened] { ++opened; };
        host.addPart(card);
        QVERIFY(host.showActive());
        QCOMPARE(card->accessibleName(), QStringLiteral("Water the plants"));
        host.before->setFocus(Qt::TabFocusReason);
        QTest::keyClick(host.before, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), card);
        QTest::keyClick(card, Qt::Key(key));
        QCOMPARE(opened, 1);
    }
};

KAVO_TEST(TestKanbanCardKeyboard)
#include "TestKanbanCardKeyboard.moc"

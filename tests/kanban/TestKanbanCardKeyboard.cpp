#include "kanban/KanbanCard.h"
#include "kanban/KanbanColumn.h"
#include "kanban/KanbanViewModel.h"
#include "support/TabWalkHost.h"
#include "support/TestRegistry.h"

#include <QAccessible>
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

    // A lane's cards are one Tab stop, a list named by the lane whose items the arrows walk.
    void aLanesCardsAreOneStopWalkedByTheArrows_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("lane");
        QTest::newRow("ready") << QStringLiteral("ready") << QStringLiteral("Ready");
        QTest::newRow("done") << QStringLiteral("done") << QStringLiteral("Done");
    }
    void aLanesCardsAreOneStopWalkedByTheArrows()
    {
        QFETCH(QString, status);
        QFETCH(QString, lane);
        KanbanViewModel model;
        TabWalkHost host{KavoLayout::Modern, QSize(360, 600)};
        auto* column = new KanbanColumn(status, &model, &host);
        QList<KanbanTask> tasks;
        for (const QString& title : {QStringLiteral("Sow the beans"), QStringLiteral("Dig the bed"), QStringLiteral("Water it")}) {
            KanbanTask task;
            task.id = title;
            task.title = title;
            task.status = status;
            tasks << task;
        }
        column->setTasks(tasks, {}, false);
        host.addPart(column);
        QVERIFY(host.showActive());
        QTRY_VERIFY(column->card(tasks.constLast().id) && column->card(tasks.constLast().id)->isVisible());
        const QList<TabStop> stops = host.stopsInside();
        QList<QWidget*> cardStops;
        for (const TabStop& stop : stops) {
            if (qobject_cast<KanbanCard*>(stop.widget.data()))
                cardStops << stop.widget.data();
        }
        QCOMPARE(cardStops, QList<QWidget*>{column->card(tasks.constFirst().id)});
        // Only the card Tab lands on has its menu button a Tab stop too.
        QList<QWidget*> menuStops;
        for (const TabStop& stop : stops) {
            for (const KanbanTask& task : tasks) {
                if (stop.widget == column->card(task.id)->actionsButton())
                    menuStops << stop.widget.data();
            }
        }
        QCOMPARE(menuStops, QList<QWidget*>{column->card(tasks.constFirst().id)->actionsButton()});
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(cardStops.constFirst())->parent();
        QVERIFY(list);
        QCOMPARE(list->role(), QAccessible::List);
        QCOMPARE(list->text(QAccessible::Name), lane);
        cardStops.constFirst()->setFocus(Qt::TabFocusReason);
        QStringList walked;
        for (int press = 0; press < tasks.size(); ++press) {
            QWidget* focused = QApplication::focusWidget();
            QCOMPARE(QAccessible::queryAccessibleInterface(focused)->role(), QAccessible::ListItem);
            walked << QAccessible::queryAccessibleInterface(focused)->text(QAccessible::Name);
            QTest::keyClick(focused, Qt::Key_Down);
        }
        QCOMPARE(walked, (QStringList{"Sow the beans", "Dig the bed", "Water it"}));
    }

    // Focused, a card is heard by its title, then what its face shows besides it (a task with no
    // assignee of its own is the general agent's).
    void aCardIsDescribedByWhatItsFaceShows()
    {
        KanbanViewModel model;
        TabWalkHost host{KavoLayout::Modern, QSize(360, 600)};
        auto* column = new KanbanColumn(QStringLiteral("ready"), &model, &host);
        KanbanTask task;
        task.id = task.title = QStringLiteral("Sow the beans");
        task.status = QStringLiteral("ready");
        task.priority = 2;
        task.tags = {QStringLiteral("garden"), QStringLiteral("spring"), QStringLiteral("seeds"), QStringLiteral("beds")};
        column->setTasks({task}, {}, false);
        host.addPart(column);
        QVERIFY(host.showActive());
        QTRY_VERIFY(column->card(task.id) && column->card(task.id)->isVisible());
        QAccessibleInterface* card = QAccessible::queryAccessibleInterface(column->card(task.id));
        QCOMPARE(card->text(QAccessible::Name), task.title);
        QCOMPARE(card->text(QAccessible::Description), QStringLiteral("P2, general, garden, spring, seeds, +1"));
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
